import { h } from 'preact';
import type { Glyph, GlyphFamily } from './glyph';

const PAINT: Record<GlyphFamily, Record<string, string | number>> = {
  lucide: {
    viewBox: '0 0 24 24',
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': 2,
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
  },
  mdi: { viewBox: '0 0 24 24', fill: 'currentColor' },
  bootstrap: { viewBox: '0 0 16 16', fill: 'currentColor' },
};

export interface GlyphSvgProps {
  glyph: Glyph;
  size: number;
  color: string;
  title?: string;
}

export function GlyphSvg({ glyph, size, color, title }: GlyphSvgProps) {
  return h(
    'svg',
    {
      xmlns: 'http://www.w3.org/2000/svg',
      width: size,
      height: size,
      ...PAINT[glyph.family],
      style: { color, flexShrink: 0, display: 'block' },
      'aria-hidden': title ? undefined : 'true',
      role: title ? 'img' : undefined,
      'data-glyph-family': glyph.family,
    },
    title ? h('title', null, title) : null,
    glyph.shapes.map(([tag, attributes], index) => h(tag, { ...attributes, key: index })),
  );
}
