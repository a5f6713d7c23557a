// The failures a service call can end in, and how a readable message is picked
// from an error body.

/** A refused request: one readable message plus the parsed error body. */
export class ServiceError extends Error {
  override readonly name = 'ServiceError';
  constructor(
    message: string,
    readonly status: number,
    /** The whole parsed JSON error body; undefined when the body was empty or not JSON. */
    readonly fieldErrors?: Record<string, unknown>,
  ) {
    super(message);
  }
}

/** The session has ended and the user is on the way to sign-in: drop it silently, never retry. */
export class SessionExpiredError extends Error {
  override readonly name = 'SessionExpiredError';
  constructor() {
    super('Session expired');
  }
}

export function isSessionExpired(err: unknown): boolean {
  return (
    err instanceof SessionExpiredError ||
    (typeof err === 'object' &&
      err !== null &&
      (err as { name?: unknown }).name === 'SessionExpiredError')
  );
}

/** The service gave no response headers within the request time-out. */
export class RequestTimeoutError extends Error {
  override readonly name = 'RequestTimeoutError';
}

/** A success response whose body is not JSON. */
export class InvalidResponseError extends Error {
  override readonly name = 'InvalidResponseError';
}

/**
 * True for failures that mean "the service could not be reached": a connection
 * failure (the runtime's TypeError, also used for the force-offline switch) or
 * a time-out. Callers use it to fall back to offline behaviour.
 */
export function isNetworkFailure(err: unknown): boolean {
  if (err instanceof TypeError || err instanceof RequestTimeoutError) return true;
  // Some runtimes report a refused connection as a DOMException named NetworkError.
  return (
    typeof err === 'object' && err !== null && (err as { name?: unknown }).name === 'NetworkError'
  );
}

/** The members searched first, in this order, before any other member of an error body. */
export const PREFERRED_ERROR_MEMBERS = [
  'detail',
  'message',
  'error',
  'non_field_errors',
  'email',
  'password',
  'password_confirm',
  'password_confirmation',
  'username',
] as const;

/** How many levels below a member the search for a sentence may descend. */
export const MESSAGE_SEARCH_DEPTH = 4;

function firstString(value: unknown, depth: number): string | null {
  if (typeof value === 'string') return value;
  if (depth >= MESSAGE_SEARCH_DEPTH) return null;
  if (Array.isArray(value)) {
    for (const element of value) {
      const found = firstString(element, depth + 1);
      if (found) return found;
    }
    return null;
  }
  if (value !== null && typeof value === 'object') {
    for (const member of Object.values(value)) {
      const found = firstString(member, depth + 1);
      if (found) return found;
    }
  }
  return null;
}

export function selectErrorMessage(body: unknown, statusText: string): string {
  const fallback = `API Error: ${statusText}`;
  if (body === null || typeof body !== 'object') return fallback;
  const record = body as Record<string, unknown>;
  for (const member of PREFERRED_ERROR_MEMBERS) {
    if (Array.isArray(body) || !Object.hasOwn(record, member)) continue;
    const found = firstString(record[member], 0);
    if (found) return found;
  }
  for (const value of Object.values(record)) {
    const found = firstString(value, 0);
    if (found) return found;
  }
  return fallback;
}
