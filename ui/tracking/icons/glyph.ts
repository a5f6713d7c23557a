/** One drawing element of a glyph: an SVG tag with its attributes. */
export type GlyphShape = readonly [
  tag: string,
  attributes: Readonly<Record<string, string | number | undefined>>,
];

/**
 * The glyph sets differ in how they paint: lucide draws 24-unit strokes, Material Design Icons
 * fill one 24-unit path and Bootstrap Icons fill 16-unit paths.
 */
export type GlyphFamily = 'lucide' | 'mdi' | 'bootstrap';

export interface Glyph {
  readonly family: GlyphFamily;
  readonly shapes: readonly GlyphShape[];
}

export function lucideGlyph(node: readonly GlyphShape[]): Glyph {
  return { family: 'lucide', shapes: node };
}

export function mdiGlyph(path: string): Glyph {
  return { family: 'mdi', shapes: [['path', { d: path }]] };
}

const SVG_ELEMENT = /<([a-z]+)\b([^>]*?)\/?>/g;
const SVG_ATTRIBUTE = /([a-z-]+)="([^"]*)"/g;
const BOOTSTRAP_SHAPE_ATTRIBUTES = new Set(['d', 'fill-rule', 'clip-rule']);

/** Reads the shapes of one Bootstrap Icons SVG file; the chosen files hold only plain paths. */
export function bootstrapGlyph(svgText: string): Glyph {
  const shapes: GlyphShape[] = [];
  for (const [, tag, attributeText] of svgText.matchAll(SVG_ELEMENT)) {
    if (tag === 'svg') continue;
    if (tag !== 'path') throw new Error(`Unsupported element <${tag}> in a Bootstrap glyph`);
    const attributes: Record<string, string> = {};
    for (const [, name, value] of (attributeText ?? '').matchAll(SVG_ATTRIBUTE)) {
      if (name !== undefined && value !== undefined && BOOTSTRAP_SHAPE_ATTRIBUTES.has(name)) {
        attributes[name] = value;
      }
    }
    shapes.push(['path', attributes]);
  }
  if (shapes.length === 0) throw new Error('A Bootstrap glyph without shapes');
  return { family: 'bootstrap', shapes };
}
