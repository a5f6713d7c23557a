import type { ColorHex } from '../records';

export const PALETTE: readonly ColorHex[] = [
  '#3b82f6',
  '#0ea5e9',
  '#06b6d4',
  '#6366f1',
  '#1e40af',
  '#0284c7',
  '#ef4444',
  '#f87171',
  '#dc2626',
  '#ec4899',
  '#f43f5e',
  '#db2777',
  '#10b981',
  '#22c55e',
  '#059669',
  '#84cc16',
  '#65a30d',
  '#14b8a6',
  '#f59e0b',
  '#f97316',
  '#fb923c',
  '#eab308',
  '#fbbf24',
  '#ea580c',
  '#8b5cf6',
  '#a855f7',
  '#7c3aed',
  '#9333ea',
  '#c026d3',
  '#a21caf',
];

/** The colour of new areas and of newly chosen glyph icons. */
export const DEFAULT_COLOR: ColorHex = '#3b82f6';
/** Pickers and dots draw an area without a colour in this. */
export const AREA_DOT_FALLBACK_COLOR: ColorHex = '#3b82f6';
/** The track screen's stripes and group headers draw an area without a colour in this. */
export const AREA_STRIPE_FALLBACK_COLOR: ColorHex = '#6b7280';
/** A glyph whose reference carries no colour is drawn in this unless the view says otherwise. */
export const GLYPH_FALLBACK_COLOR: ColorHex = '#374151';
/** The no-icon clock follows the theme's muted text colour. */
export const MUTED_TEXT_COLOR = 'var(--muted-foreground, #666)';

/** The palette entry at i mod 30; the day timeline colours activities by id with it. */
export function paletteColor(i: number): ColorHex {
  const n = PALETTE.length;
  const index = ((Math.trunc(i) % n) + n) % n;
  return PALETTE[Number.isFinite(index) ? index : 0] ?? DEFAULT_COLOR;
}

export function areaDotColor(color: ColorHex | null | undefined): ColorHex {
  return color || AREA_DOT_FALLBACK_COLOR;
}

export function areaStripeColor(color: ColorHex | null | undefined): ColorHex {
  return color || AREA_STRIPE_FALLBACK_COLOR;
}

export function glyphColor(
  iconColor: ColorHex | null | undefined,
  fallbackColor: string = GLYPH_FALLBACK_COLOR,
): string {
  return iconColor || fallbackColor;
}
