import { useEffect } from 'preact/hooks';
import { setCurrentWindowTheme } from './shellWindow';
import { useTheme } from './ThemeProvider';

/** Keeps the shell window's own frame in the page's theme. */
export function ShellThemeSync() {
  const { resolvedTheme } = useTheme();
  useEffect(() => {
    setCurrentWindowTheme(resolvedTheme);
  }, [resolvedTheme]);
  return null;
}
