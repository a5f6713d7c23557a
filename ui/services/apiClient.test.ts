import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ApiClient,
  REQUEST_TIMEOUT_MS,
  SESSION_EXPIRED_EVENT,
  SESSION_EXPIRED_REDIRECT_DELAY_MS,
} from './apiClient';
import {
  InvalidResponseError,
  RequestTimeoutError,
  ServiceError,
  SessionExpiredError,
  isNetworkFailure,
  isSessionExpired,
  selectErrorMessage,
} from './apiErrors';
import { SessionStore } from './session';
import { fetchDesktopVersions } from './updateCheck';
import {
  json,
  startTestServer,
  type RecordedRequest,
  type TestReply,
  type TestServer,
} from './testing/httpTestServer';

type Handler = (request: RecordedRequest) => TestReply | undefined | Promise<TestReply | undefined>;

let server: TestServer;
let handler: Handler;
const session = new SessionStore();
let reachable: boolean[];
let forcedOffline: boolean;
let events: EventTarget;
let openSignIn: ReturnType<typeof vi.fn<() => void>>;
let api: ApiClient;

function makeClient(): ApiClient {
  return new ApiClient({
    session,
    baseURL: () => server.baseURL,
    connectivity: {
      markServiceReachable: (flag) => reachable.push(flag),
      isForcedOffline: () => forcedOffline,
    },
    events,
    openSignIn,
    currentPath: () => '/track',
  });
}

beforeEach(async () => {
  localStorage.clear();
  handler = () => json(200, {});
  server = await startTestServer((request) => handler(request));
  reachable = [];
  forcedOffline = false;
  events = new EventTarget();
  openSignIn = vi.fn<() => void>();
  api = makeClient();
});

afterEach(async () => {
  api.dispose();
  vi.useRealTimers();
  await server.close();
});

function bearer(request: RecordedRequest): string | undefined {
  return request.headers.authorization as string | undefined;
}

describe('request pipeline', () => {
  it('sends the client headers and the bearer token to base URL + path', async () => {
    session.setTokens('tok-1', 'ref-1');
    handler = () => json(200, [{ id: 1 }]);
    await expect(api.listAreas()).resolves.toEqual([{ id: 1 }]);
    const [request] = server.requests;
    expect(request?.path).toBe('/api/areas/');
    expect(request?.headers['content-type']).toBe('application/json');
    expect(request?.headers['x-client-type']).toBe('web');
    expect(request?.headers['x-client-version']).toBe('2.3.2');
    expect(request && bearer(request)).toBe('Bearer tok-1');
    expect(reachable).toEqual([true]);
  });

  it.each([
    ['a 204', { status: 204 }, undefined],
    ['an empty 200', { status: 200, body: '' }, null],
    ['a white-space 200', { status: 200, body: ' \n ' }, null],
  ])('returns the right nothing for %s', async (_, reply, expected) => {
    handler = () => reply;
    await expect(api.request('x/')).resolves.toBe(expected);
  });

  it('reports a success body that is not JSON', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    handler = () => ({ status: 200, body: '<html>proxy page</html>' });
    const failure = api.request('x/');
    await expect(failure).rejects.toBeInstanceOf(InvalidResponseError);
    await expect(failure).rejects.toThrow('Invalid JSON response from server');
    expect(log).toHaveBeenCalledWith('Failed to parse JSON response:', '<html>proxy page</html>');
  });

  it('turns a refused request into a ServiceError with the body as fieldErrors', async () => {
    session.setTokens('tok', 'ref');
    handler = () =>
      json(400, { detail: 'Activity has entries', time_entry_count: 3, tracked_seconds: 60 });
    const err = await api.deleteActivity(5).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ServiceError);
    expect((err as ServiceError).message).toBe('Activity has entries');
    expect((err as ServiceError).fieldErrors?.time_entry_count).toBe(3);
    expect(server.requests[0]?.path + server.requests[0]!.query).toBe(
      '/api/activities/5/?cascade=true',
    );
    expect(reachable).toEqual([true]);
  });

  it('words a non-JSON error body with the status text', async () => {
    handler = () => ({ status: 502, statusText: 'Bad Gateway', body: 'upstream down' });
    const err = (await api.request('x/').catch((e: unknown) => e)) as ServiceError;
    expect(err.message).toBe('API Error: Bad Gateway');
    expect(err.fieldErrors).toBeUndefined();
  });

  it('refuses without sending while forced offline and marks the service unreachable', async () => {
    forcedOffline = true;
    const err = await api.getCurrentTracking().catch((e: unknown) => e);
    expect(err).toBeInstanceOf(TypeError);
    expect((err as Error).message).toBe(
      'Forced offline (developer settings): time-tracking/current/',
    );
    expect(isNetworkFailure(err)).toBe(true);
    expect(server.requests).toHaveLength(0);
    expect(reachable).toEqual([false]);
  });

  it('passes a connection failure on unchanged and marks the service unreachable', async () => {
    await server.close();
    const err = await api.request('x/').catch((e: unknown) => e);
    expect(isNetworkFailure(err)).toBe(true);
    expect(reachable).toEqual([false]);
  });

  it('times out without response headers', async () => {
    expect(REQUEST_TIMEOUT_MS).toBe(10_000);
    const impatient = new ApiClient({
      session,
      baseURL: () => server.baseURL,
      connectivity: {
        markServiceReachable: (flag) => reachable.push(flag),
        isForcedOffline: () => false,
      },
      events,
      requestTimeoutMs: 150,
    });
    handler = () => ({ status: 200, hang: true });
    const err = await impatient.request('time-tracking/current/').catch((e: unknown) => e);
    expect(server.requests).toHaveLength(1);
    expect(err).toBeInstanceOf(RequestTimeoutError);
    expect((err as Error).message).toBe('Request timeout: time-tracking/current/');
    expect(reachable).toEqual([false]);
  });
});

describe('token refresh and session end', () => {
  function tokenFor(request: RecordedRequest): string {
    return (bearer(request) ?? '').replace('Bearer ', '');
  }

  it('refreshes once for two concurrent 401s and repeats both requests once', async () => {
    session.setTokens('old', 'ref-1');
    let releaseRefresh!: () => void;
    const refreshReleased = new Promise<void>((resolve) => (releaseRefresh = resolve));
    const refresh = vi.spyOn(api, 'refreshToken');
    handler = async (request) => {
      if (request.path === '/api/token/refresh/') {
        await refreshReleased;
        return json(200, { access: 'new' });
      }
      return tokenFor(request) === 'new' ? json(200, { path: request.path }) : json(401, {});
    };
    const both = Promise.all([api.listAreas(), api.listActivities()]);
    // Both callers must have asked for a refresh before the first one may finish.
    await vi.waitFor(() => expect(refresh).toHaveBeenCalledTimes(2));
    releaseRefresh();
    await expect(both).resolves.toEqual([{ path: '/api/areas/' }, { path: '/api/activities/' }]);

    const refreshes = server.requests.filter((r) => r.path === '/api/token/refresh/');
    expect(refreshes).toHaveLength(1);
    expect(refreshes[0]?.json()).toEqual({ refresh: 'ref-1' });
    expect(refreshes[0]?.headers.authorization).toBeUndefined();
    expect(refreshes[0]?.headers['x-client-type']).toBeUndefined();
    const retried = server.requests.filter(
      (r) => r.path !== '/api/token/refresh/' && tokenFor(r) === 'new',
    );
    expect(retried.map((r) => r.path).sort()).toEqual(['/api/activities/', '/api/areas/']);
    // A refresh answer without a new refresh token keeps the old one.
    expect(session.getAccessToken()).toBe('new');
    expect(session.getRefreshToken()).toBe('ref-1');
  });

  it('ends the session once when the repeated request is refused again', async () => {
    session.setTokens('old', 'ref-1');
    session.setSocialAccount({ provider: 'google' });
    handler = (request) =>
      request.path === '/api/token/refresh/'
        ? json(200, { access: 'new', refresh: 'ref-2' })
        : json(401, {});
    const expired = vi.fn();
    events.addEventListener(SESSION_EXPIRED_EVENT, expired);

    const results = await Promise.allSettled([api.listAreas(), api.getProfile()]);
    for (const result of results) {
      expect(result.status).toBe('rejected');
      expect(isSessionExpired((result as PromiseRejectedResult).reason)).toBe(true);
    }
    expect(expired).toHaveBeenCalledTimes(1);
    expect(server.requests.filter((r) => r.path === '/api/token/refresh/')).toHaveLength(1);
    expect(session.getAccessToken()).toBeNull();
    expect(session.getSocialAccount()).toBeNull();
    await vi.waitFor(() => expect(openSignIn).toHaveBeenCalledTimes(1));
  });

  it('ends the session when the refresh is refused, keeping the tokens until then', async () => {
    session.setTokens('old', 'ref-1');
    handler = (request) =>
      request.path === '/api/token/refresh/' ? json(401, { detail: 'blacklisted' }) : json(401, {});
    await expect(api.listAreas()).rejects.toBeInstanceOf(SessionExpiredError);
    expect(session.getRefreshToken()).toBeNull();
  });

  it('does not reopen sign-in when the window already shows it', async () => {
    const onSignIn = new ApiClient({
      session,
      baseURL: () => server.baseURL,
      events,
      openSignIn,
      currentPath: () => '/signin',
    });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    session.setTokens('old', 'ref-1');
    onSignIn.handleSessionExpired();
    onSignIn.handleSessionExpired();
    vi.advanceTimersByTime(SESSION_EXPIRED_REDIRECT_DELAY_MS);
    expect(openSignIn).not.toHaveBeenCalled();
    expect(session.getAccessToken()).toBeNull();
    onSignIn.dispose();
  });

  it('treats a 401 without a token as an ordinary refusal', async () => {
    handler = () => json(401, { detail: 'Invalid credentials' });
    const err = await api.login({ email: 'a@b.c', password: 'x' }).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ServiceError);
    expect((err as Error).message).toBe('Invalid credentials');
    expect(server.requests).toHaveLength(1);
  });

  it('refuses every request after the session ended until a sign-in succeeds in this window', async () => {
    session.setTokens('old', 'ref-1');
    api.handleSessionExpired();
    // Another window signs in and stores its token.
    session.setTokens('other-window', 'ref-x');
    await expect(api.listAreas()).rejects.toBeInstanceOf(SessionExpiredError);
    expect(server.requests).toHaveLength(0);

    session.clearTokens();
    handler = () => json(200, { tokens: { access: 'a', refresh: 'r' }, user: { id: 1 } });
    await api.login({ email: 'a@b.c', password: 'x' });
    expect(server.requests[0] && bearer(server.requests[0])).toBeUndefined();
    session.setTokens('a', 'r');
    handler = () => json(200, []);
    await expect(api.listAreas()).resolves.toEqual([]);
  });

  it('logs a refresh that fails to connect and reports false', async () => {
    session.setTokens('old', 'ref-1');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await server.close();
    await expect(api.refreshToken()).resolves.toBe(false);
    expect(log.mock.calls[0]?.[0]).toBe('Token refresh error:');
    expect(session.getAccessToken()).toBe('old');
  });
});

describe('operations', () => {
  beforeEach(() => session.setTokens('tok', 'ref'));

  it('builds the statistics and history queries in the listed order', async () => {
    handler = () => json(200, {});
    await api.getStatistics({
      group_by: 'area',
      period_type: 'custom',
      start_date: '2026-01-01',
      end_date: '2026-01-31',
      date: '2026-01-15',
      week_start_day: 1,
      percentage_base: 'all_time',
    });
    await api.getStatistics({
      group_by: 'activity',
      period_type: 'week',
      date: '2026-01-15',
      week_start_day: 0,
    });
    await api.getStatisticsHistory({
      item_type: 'activity',
      item_id: 4,
      period_type: 'week',
      count: 0,
      offset: 0,
    });
    await api.getStatisticsHistory({
      item_type: 'area',
      item_id: 4,
      period_type: 'day',
      count: 12,
      offset: 2,
      week_start_day: 6,
    });
    expect(server.requests.map((r) => r.query)).toEqual([
      '?group_by=area&period_type=custom&start_date=2026-01-01&end_date=2026-01-31&week_start_day=1&percentage_base=all_time',
      '?group_by=activity&period_type=week&date=2026-01-15&week_start_day=0',
      '?item_type=activity&item_id=4&period_type=week',
      '?item_type=area&item_id=4&period_type=day&count=12&offset=2&week_start_day=6',
    ]);
  });

  it.each([
    ['check', '?cascade=true'],
    ['soft', '?cascade=true&keep_entries=true'],
    ['hard', '?cascade=true&force=true'],
  ] as const)('deletes an activity in %s mode', async (mode, query) => {
    handler = () => ({ status: 204 });
    await api.deleteActivity(9, mode);
    expect(server.requests[0]?.method).toBe('DELETE');
    expect(server.requests[0]?.query).toBe(query);
  });

  it('signs up with the time zone and platform, leaving out a missing captcha token', async () => {
    handler = () => json(201, { tokens: { access: 'a', refresh: 'r' }, user: { id: 1 } });
    await api.signup({
      email: 'a@b.c',
      password: 'pw123456',
      password_confirm: 'pw123456',
      turnstile_token: null,
    });
    const body = server.requests[0]?.json();
    expect(body).toMatchObject({ email: 'a@b.c', registration_source: 'web' });
    expect(typeof body.timezone).toBe('string');
    expect('turnstile_token' in body).toBe(false);
  });

  it('continues under the new tokens after a password change', async () => {
    handler = () => json(200, { tokens: { access: 'a2', refresh: 'r2' } });
    await api.changePassword({
      current_password: 'x',
      new_password: 'y',
      new_password_confirm: 'y',
    });
    expect(server.requests[0]?.json().refresh).toBe('ref');
    expect(session.getAccessToken()).toBe('a2');
    expect(session.getRefreshToken()).toBe('r2');
  });

  it('signs out locally even when the service refuses', async () => {
    handler = () => json(500, { detail: 'boom' });
    await api.logout();
    expect(server.requests[0]?.json()).toEqual({ refresh: 'ref' });
    expect(session.getAccessToken()).toBeNull();
  });

  it('reads a missing running entry as null', async () => {
    handler = () => ({ status: 200, body: 'null' });
    await expect(api.getCurrentTracking()).resolves.toBeNull();
  });
});

describe('error message selection', () => {
  it.each([
    ['detail sentence', { detail: 'Not found.' }, 'Not found.'],
    ['non_field_errors list', { non_field_errors: ['Passwords differ.'] }, 'Passwords differ.'],
    ['only a name list', { name: ['This field is required.'] }, 'This field is required.'],
    [
      'preferred member before others',
      { name: ['Name bad'], password: ['Too short'] },
      'Too short',
    ],
    ['empty preferred member skipped', { detail: '', email: [''], name: 'x' }, 'x'],
    ['nested objects', { errors: { fields: [{ name: ['deep'] }] } }, 'deep'],
    ['four levels below the member', { a: [[[['four']]]] }, 'four'],
    ['five levels below is too deep', { a: [[[[['five']]]]] }, 'API Error: Bad Request'],
    ['numbers yield nothing', { time_entry_count: 3 }, 'API Error: Bad Request'],
    ['not an object', 'plain', 'API Error: Bad Request'],
    ['no body', undefined, 'API Error: Bad Request'],
  ])('%s', (_, body, message) => {
    expect(selectErrorMessage(body, 'Bad Request')).toBe(message);
  });
});

describe('update check', () => {
  it('asks the production service directly, without client headers or session', async () => {
    session.setTokens('tok', 'ref');
    handler = () => json(200, { linux: { version: '2.4.0', download_url: 'https://x/y' } });
    const versions = await fetchDesktopVersions(undefined, server.baseURL);
    expect(versions.linux?.version).toBe('2.4.0');
    const [request] = server.requests;
    expect(request?.path).toBe('/api/desktop-version/');
    expect(request?.headers.authorization).toBeUndefined();
    expect(request?.headers['x-client-type']).toBeUndefined();
    expect(request?.headers['x-client-version']).toBeUndefined();
  });
});
