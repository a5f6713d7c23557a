// Window operations the frame mirrors into the shell. Mirroring never fails visibly.
import { currentShellWindow } from '../services/shellBridge';

export function setCurrentWindowTheme(theme: 'light' | 'dark'): void {
  try {
    currentShellWindow()
      ?.setTheme(theme)
      .catch(() => undefined);
  } catch {
    // A shell without window theming keeps its default frame.
  }
}
