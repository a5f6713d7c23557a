import type { IconReference } from './records';

export const GLYPH_PREFIX = 'icon:';

const REGIONAL_INDICATOR_A = 0x1f1e6;
const REGIONAL_INDICATOR_Z = 0x1f1ff;

export type IconKind =
  /** A key of the icon registry, drawn as a glyph in the icon colour. */
  | { kind: 'glyph'; key: string }
  /** A flag emoji, drawn from the flag image set by its lower-case country code. */
  | { kind: 'flag'; countryCode: string }
  /** Any other text, drawn as is (an emoji). */
  | { kind: 'text'; text: string }
  | { kind: 'none' };

function isRegionalIndicator(codePoint: number | undefined): codePoint is number {
  return (
    codePoint !== undefined &&
    codePoint >= REGIONAL_INDICATOR_A &&
    codePoint <= REGIONAL_INDICATOR_Z
  );
}

export function classifyIconReference(icon: IconReference | undefined): IconKind {
  if (icon === null || icon === undefined || icon === '') return { kind: 'none' };
  if (icon.startsWith(GLYPH_PREFIX)) return { kind: 'glyph', key: icon.slice(GLYPH_PREFIX.length) };
  if (icon.length >= 4) {
    const first = icon.codePointAt(0);
    const second = icon.codePointAt(2);
    if (isRegionalIndicator(first) && isRegionalIndicator(second)) {
      const letter = (codePoint: number) =>
        String.fromCharCode(0x61 + codePoint - REGIONAL_INDICATOR_A);
      return { kind: 'flag', countryCode: letter(first) + letter(second) };
    }
  }
  return { kind: 'text', text: icon };
}

/** The icon reference for a registry key. */
export function glyphReference(key: string): string {
  return GLYPH_PREFIX + key;
}
