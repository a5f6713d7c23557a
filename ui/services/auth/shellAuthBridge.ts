// The shell calls of provider sign-in, in the shape the sign-in flow takes.
import { invokeShell, listenShell, type Unlisten } from '../shellBridge';

export type { Unlisten };
export { invokeShell };

/** Subscribes to a shell event; the handler receives the event's payload. */
export function listenShellEvent(
  event: string,
  handler: (payload: unknown) => void,
): Promise<Unlisten> {
  return listenShell(event, (message) => handler(message.payload));
}
