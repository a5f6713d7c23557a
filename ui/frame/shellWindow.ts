// Window operations the frame needs from the shell, over the bridge object
// until the shared bridge module offers them. Mirroring into the shell never
// fails visibly.
import { isInShell } from '../services/shellBridge';

interface ShellWindowHandle {
  setTheme(theme: 'light' | 'dark' | null): Promise<unknown>;
}

interface ShellWithWindows {
  currentWindow?(): ShellWindowHandle;
}

export function setCurrentWindowTheme(theme: 'light' | 'dark'): void {
  if (!isInShell()) return;
  try {
    const shell = window.__PLENTA_SHELL__ as unknown as ShellWithWindows;
    shell
      .currentWindow?.()
      .setTheme(theme)
      .catch(() => undefined);
  } catch {
    // A shell without window theming keeps its default frame.
  }
}
