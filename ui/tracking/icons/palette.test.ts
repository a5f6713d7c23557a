import { describe, expect, it } from 'vitest';
import { PALETTE, areaDotColor, areaStripeColor, glyphColor, paletteColor } from './palette';

describe('palette', () => {
  it('has thirty distinct lower-case colours starting with the default blue', () => {
    expect(PALETTE).toHaveLength(30);
    expect(new Set(PALETTE).size).toBe(30);
    for (const color of PALETTE) expect(color).toMatch(/^#[0-9a-f]{6}$/);
    expect(PALETTE[0]).toBe('#3b82f6');
  });

  it.each([
    [0, '#3b82f6'],
    [1, '#0ea5e9'],
    [29, '#a21caf'],
    [30, '#3b82f6'],
    [31, '#0ea5e9'],
    [61, '#0ea5e9'],
    [-1, '#a21caf'],
  ])('paletteColor(%i) is %s', (i, color) => {
    expect(paletteColor(i)).toBe(color);
  });
});

describe('colour fallbacks', () => {
  it.each([
    ['area dot', areaDotColor, '#ef4444', '#ef4444'],
    ['area dot', areaDotColor, null, '#3b82f6'],
    ['area dot', areaDotColor, '', '#3b82f6'],
    ['area stripe', areaStripeColor, '#ef4444', '#ef4444'],
    ['area stripe', areaStripeColor, null, '#6b7280'],
    ['area stripe', areaStripeColor, undefined, '#6b7280'],
    ['glyph', (c: string | null | undefined) => glyphColor(c), '#10b981', '#10b981'],
    ['glyph', (c: string | null | undefined) => glyphColor(c), null, '#374151'],
    ['glyph', (c: string | null | undefined) => glyphColor(c, '#ffffff'), null, '#ffffff'],
  ])('%s colour of %j is %s', (_, rule, color, expected) => {
    expect(rule(color)).toBe(expected);
  });
});
