// Accounts and records made straight through the service's API, for tests that need a
// signed-up user without going through the sign-up screen.
import type { Activity } from '../../ui/tracking/records';
import type { PlentaServer } from './server';

export interface Account {
  access: string;
  refresh: string;
  user: { id: number; email: string; [member: string]: unknown };
}

/** One JSON call to the service, as `account` when given; a refusal throws with its body. */
export async function apiCall<T>(
  server: PlentaServer,
  account: Account | null,
  route: string,
  init: RequestInit = {},
): Promise<T> {
  const response = await fetch(server.baseURL + route, {
    ...init,
    headers: {
      'Content-Type': 'application/json',
      ...(account ? { Authorization: `Bearer ${account.access}` } : {}),
    },
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${route} answered ${response.status}: ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}

/** A new account with a unique address starting with `label`. */
export async function signUp(server: PlentaServer, label = 'user'): Promise<Account> {
  const email = `${label}.${Date.now()}.${Math.floor(Math.random() * 1e6)}@example.org`;
  const password = 'correct horse battery';
  const answer = await apiCall<{
    tokens: { access: string; refresh: string };
    user: Account['user'];
  }>(server, null, 'auth/signup/', {
    method: 'POST',
    body: JSON.stringify({ email, password, password_confirm: password }),
  });
  return { access: answer.tokens.access, refresh: answer.tokens.refresh, user: answer.user };
}

/** A top-level trackable activity with no icon and no areas. */
export function createActivity(
  server: PlentaServer,
  account: Account,
  name: string,
  goal: Activity['goal'] = null,
): Promise<Activity> {
  return apiCall<Activity>(server, account, 'activities/', {
    method: 'POST',
    body: JSON.stringify({
      name,
      icon: null,
      icon_color: null,
      parent_id: null,
      trackable: true,
      assignments: [],
      goal,
    }),
  });
}
