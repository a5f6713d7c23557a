// Window operations the frame needs from the shell that the shared bridge does
// not offer yet. Mirroring into the shell never fails visibly.
import { isInShell } from '../services/shellBridge';

export function setCurrentWindowTheme(theme: 'light' | 'dark'): void {
  if (!isInShell()) return;
  try {
    window.__PLENTA_SHELL__!.invoke('window_set_theme', { theme }).catch(() => undefined);
  } catch {
    // A shell without window theming keeps its default frame.
  }
}
