// Colours of every screen by role, for both themes. Screens use the CSS custom
// properties `--<token>` (for example `var(--primary)`); charts that need the
// values in script read them from here.

export type ResolvedTheme = 'light' | 'dark';

export const themeTokens = {
  light: {
    background: '#f9f9f9',
    foreground: '#111',
    card: '#fff',
    'card-foreground': '#111',
    popover: '#fff',
    'popover-foreground': '#111',
    primary: '#3a86ff',
    'primary-foreground': '#fff',
    secondary: '#99c1ff',
    'secondary-foreground': '#111',
    muted: '#f0f4ff',
    'muted-foreground': '#666',
    accent: '#ffbe0b',
    'accent-foreground': '#111',
    destructive: '#ff6b6b',
    'destructive-foreground': '#fff',
    border: '#e0e7ff',
    input: '#f0f4ff',
    ring: '#3a86ff',
    'chart-1': '#3a86ff',
    'chart-2': '#265df2',
    'chart-3': '#ffbe0b',
    'chart-4': '#fb8500',
    'chart-5': '#99c1ff',
    sidebar: '#fff',
    'sidebar-foreground': '#111',
    'sidebar-border': '#e0e7ff',
    'sidebar-primary': '#3a86ff',
    'sidebar-accent': '#ffbe0b',
  },
  dark: {
    background: '#1a1a2e',
    foreground: '#fff',
    card: '#16213e',
    'card-foreground': '#fff',
    popover: '#16213e',
    'popover-foreground': '#fff',
    primary: '#3a86ff',
    'primary-foreground': '#fff',
    secondary: '#265df2',
    'secondary-foreground': '#fff',
    muted: '#0f3460',
    'muted-foreground': '#a0a0a0',
    accent: '#ffbe0b',
    'accent-foreground': '#1a1a2e',
    destructive: '#ff6b6b',
    'destructive-foreground': '#fff',
    border: '#2a3a5c',
    input: '#0f3460',
    ring: '#3a86ff',
    'chart-1': '#3a86ff',
    'chart-2': '#99c1ff',
    'chart-3': '#ffbe0b',
    'chart-4': '#fb8500',
    'chart-5': '#ffd67a',
    sidebar: '#16213e',
    'sidebar-foreground': '#fff',
    'sidebar-border': '#2a3a5c',
    'sidebar-primary': '#3a86ff',
    'sidebar-accent': '#ffbe0b',
  },
} as const satisfies Record<ResolvedTheme, Record<string, string>>;

export type ThemeToken = keyof (typeof themeTokens)['light'];

export const THEME_RADIUS = '0.625rem';

const EMOJI_FALLBACKS =
  '"Apple Color Emoji", "Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji"';
export const FONT_SANS = `"Geist Variable", ui-sans-serif, system-ui, sans-serif, ${EMOJI_FALLBACKS}`;
export const FONT_MONO = `"Geist Mono Variable", ui-monospace, monospace, ${EMOJI_FALLBACKS}`;

/** The style sheet that defines every token under the root element's theme class. */
export function themeStyleSheet(): string {
  const block = (theme: ResolvedTheme) =>
    Object.entries(themeTokens[theme])
      .map(([name, value]) => `  --${name}: ${value};`)
      .join('\n');
  return [
    `:root {\n  --radius: ${THEME_RADIUS};\n  --font-sans: ${FONT_SANS};\n  --font-mono: ${FONT_MONO};\n}`,
    `:root, :root.light {\n${block('light')}\n}`,
    `:root.dark {\n${block('dark')}\n}`,
  ].join('\n');
}

const STYLE_ID = 'plenta-theme-tokens';

export function installThemeTokens(doc: Document = document): void {
  if (doc.getElementById(STYLE_ID)) return;
  const style = doc.createElement('style');
  style.id = STYLE_ID;
  style.textContent = themeStyleSheet();
  doc.head.prepend(style);
}
