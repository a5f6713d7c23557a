import { createContext, type ComponentChildren } from 'preact';
import {
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useState,
} from 'preact/hooks';
import { LocalKeys } from '../services/storageKeys';
import { readLocal, writeLocal } from '../services/storage';
import type { ResolvedTheme } from './themeTokens';

export type ThemeChoice = 'system' | 'light' | 'dark';

export interface ThemeContextValue {
  /** What the user chose; "system" follows the desktop. */
  theme: ThemeChoice;
  /** What is shown. */
  resolvedTheme: ResolvedTheme;
  setTheme(theme: ThemeChoice): void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function parseThemeChoice(value: string | null): ThemeChoice {
  return value === 'light' || value === 'dark' || value === 'system' ? value : 'system';
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia(DARK_QUERY).matches;
}

export function resolveTheme(theme: ThemeChoice, systemDark: boolean): ResolvedTheme {
  if (theme === 'system') return systemDark ? 'dark' : 'light';
  return theme;
}

// Colours would otherwise animate one by one through every transition on the page.
function applyWithoutTransitions(apply: () => void): void {
  const style = document.createElement('style');
  style.textContent = '*,*::before,*::after{transition:none!important}';
  document.head.appendChild(style);
  apply();
  void window.getComputedStyle(document.documentElement).color;
  window.setTimeout(() => style.remove(), 1);
}

function applyToRoot(resolved: ResolvedTheme): void {
  const root = document.documentElement;
  if (root.classList.contains(resolved) && root.style.colorScheme === resolved) return;
  applyWithoutTransitions(() => {
    root.classList.remove(resolved === 'dark' ? 'light' : 'dark');
    root.classList.add(resolved);
    root.style.colorScheme = resolved;
  });
}

export function ThemeProvider({ children }: { children?: ComponentChildren }) {
  const [theme, setThemeState] = useState<ThemeChoice>(() =>
    parseThemeChoice(readLocal(LocalKeys.theme)),
  );
  const [systemDark, setSystemDark] = useState(systemPrefersDark);

  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(DARK_QUERY);
    const onChange = () => setSystemDark(query.matches);
    query.addEventListener('change', onChange);
    onChange();
    return () => query.removeEventListener('change', onChange);
  }, []);

  // Another window changed the theme.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === LocalKeys.theme || event.key === null) {
        setThemeState(parseThemeChoice(readLocal(LocalKeys.theme)));
      }
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  const resolvedTheme = resolveTheme(theme, systemDark);

  useLayoutEffect(() => {
    applyToRoot(resolvedTheme);
  }, [resolvedTheme]);

  const setTheme = useCallback((next: ThemeChoice) => {
    writeLocal(LocalKeys.theme, next);
    setThemeState(next);
  }, []);

  const value = useMemo(
    () => ({ theme, resolvedTheme, setTheme }),
    [theme, resolvedTheme, setTheme],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used inside ThemeProvider');
  return value;
}
