// The one door from the interface to the native shell. Every operation is
// neutral outside the shell, so the same build runs in a plain browser.

export interface ShellGlobal {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __PLENTA_SHELL__?: ShellGlobal;
  }
}

/** True exactly when the shell's bridge object is on the page; read at call time. */
export function isInShell(): boolean {
  return typeof window !== 'undefined' && window.__PLENTA_SHELL__ !== undefined;
}
