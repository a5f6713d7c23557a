import { classifyIconReference } from '../iconRef';
import type { IconReference } from '../records';
import type { Glyph } from './glyph';
import { GLYPHS } from './glyphTable';

export function glyphForKey(key: string): Glyph | undefined {
  return Object.hasOwn(GLYPHS, key) ? GLYPHS[key] : undefined;
}

/** The glyph of an "icon:" reference with a known key; anything else has none. */
export function resolveIcon(reference: IconReference | undefined): Glyph | undefined {
  const kind = classifyIconReference(reference);
  return kind.kind === 'glyph' ? glyphForKey(kind.key) : undefined;
}
