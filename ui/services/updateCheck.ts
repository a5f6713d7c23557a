// The newest published desktop release. Asked of the production service
// directly, outside the request pipeline: no client headers, no developer
// override, no session.
import type { DesktopVersions } from './apiTypes';
import { productionBaseURL } from './buildSettings';

export async function fetchDesktopVersions(
  fetchImpl: typeof fetch = (input, init) => globalThis.fetch(input, init),
  baseURL: string = productionBaseURL(),
): Promise<DesktopVersions> {
  const response = await fetchImpl(`${baseURL}desktop-version/`, {
    cache: 'no-store',
    credentials: 'omit',
  });
  if (!response.ok)
    throw new Error(`Update check failed: ${response.status} ${response.statusText}`);
  return (await response.json()) as DesktopVersions;
}
