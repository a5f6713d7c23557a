// The shell calls of provider sign-in, over the shared bridge object. Kept here
// until the shared bridge module offers command invocation and event listening.
import { isInShell } from '../shellBridge';

export type Unlisten = () => void;

interface ShellEventPayload {
  payload: unknown;
}

interface ShellWithEvents {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen?(event: string, handler: (event: ShellEventPayload) => void): Unlisten | Promise<Unlisten>;
}

function shell(): ShellWithEvents {
  if (!isInShell()) throw 'Not running in the desktop shell';
  return window.__PLENTA_SHELL__ as ShellWithEvents;
}

export function invokeShell<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  try {
    return shell().invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Subscribes to a shell event; the handler receives the event's payload. */
export async function listenShellEvent(
  event: string,
  handler: (payload: unknown) => void,
): Promise<Unlisten> {
  const bridge = shell();
  if (typeof bridge.listen !== 'function') throw 'Shell events are not available';
  return await bridge.listen(event, (message) => handler(message.payload));
}
