/** The percent-decoded path segment after `prefix`; empty when there is none. */
export function tokenFromPath(path: string, prefix: string): string {
  if (!path.startsWith(prefix)) return '';
  const segment = path.slice(prefix.length).split('/')[0] ?? '';
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}
