import { describe, expect, it } from 'vitest';
import type { Glyph } from './glyph';
import { GLYPHS } from './glyphTable';
import { ALL_ICON_KEYS, ICON_CATEGORIES } from './iconCategories';
import { glyphForKey, resolveIcon } from './iconRegistry';

const SHARED_PAIRS = [
  ['idea', 'lightbulb'],
  ['mountains', 'mountainsgi'],
  ['sailboat', 'sailboatgi'],
] as const;

function drawing(glyph: Glyph | undefined): string {
  return JSON.stringify(glyph && [glyph.family, glyph.shapes]);
}

describe('icon registry', () => {
  it('draws every key the picker offers, plus the retired "mapmarker"', () => {
    const offered = ICON_CATEGORIES.flatMap((c) => c.keys);
    const missing = [...offered, 'mapmarker'].filter((key) => !resolveIcon(`icon:${key}`));
    expect(missing).toEqual([]);
  });

  it('holds exactly the 582 catalogue keys and nothing else', () => {
    expect(ALL_ICON_KEYS).toHaveLength(582);
    expect(Object.keys(GLYPHS).sort()).toEqual([...ALL_ICON_KEYS].sort());
  });

  it('shares a drawing only within the three shared pairs', () => {
    for (const [a, b] of SHARED_PAIRS)
      expect(drawing(GLYPHS[a]), `${a}/${b}`).toBe(drawing(GLYPHS[b]));

    const owners = new Map<string, string[]>();
    for (const [key, glyph] of Object.entries(GLYPHS)) {
      const d = drawing(glyph);
      owners.set(d, [...(owners.get(d) ?? []), key]);
    }
    const shared = [...owners.values()]
      .filter((keys) => keys.length > 1)
      .map((keys) => keys.sort());
    expect(shared.sort()).toEqual(SHARED_PAIRS.map((pair) => [...pair].sort()).sort());
  });

  it('gives every glyph drawable shapes', () => {
    for (const [key, glyph] of Object.entries(GLYPHS)) {
      expect(glyph.shapes.length, key).toBeGreaterThan(0);
      for (const [tag, attributes] of glyph.shapes) {
        expect(['path', 'circle', 'rect', 'line', 'polyline', 'polygon', 'ellipse'], key).toContain(
          tag,
        );
        expect(Object.keys(attributes).length, key).toBeGreaterThan(0);
      }
    }
  });

  it.each([
    ['icon:coffee', true],
    ['icon:mapmarker', true],
    ['icon:nosuchkey', false],
    ['icon:', false],
    ['icon:constructor', false],
    ['icon:__proto__', false],
    ['coffee', false],
    ['☕', false],
    ['🇩🇪', false],
    ['', false],
    [null, false],
  ])('resolves %j to a glyph: %s', (reference, found) => {
    expect(resolveIcon(reference) !== undefined).toBe(found);
  });

  it('keeps the picker categories in their order and sizes', () => {
    expect(ICON_CATEGORIES.map((c) => [c.name, c.keys.length])).toEqual([
      ['Sports', 32],
      ['Work', 45],
      ['Health', 44],
      ['Food', 52],
      ['Learning', 37],
      ['Social', 30],
      ['Travel', 24],
      ['Home', 22],
      ['Music', 28],
      ['Entertainment', 34],
      ['Creative', 28],
      ['Shopping', 29],
      ['Nature', 18],
      ['Weather', 21],
      ['Technology', 16],
      ['Time', 20],
      ['Achievement', 24],
      ['Symbols', 43],
      ['Construction', 14],
      ['Files', 20],
      ['Outdoor', 7],
    ]);
    expect(glyphForKey('mapmarker')).toBeDefined();
    expect(ICON_CATEGORIES.some((c) => c.keys.includes('mapmarker'))).toBe(false);
  });
});
