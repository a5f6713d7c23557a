// The track screen and the tiles still import the glyph from here.
export { LineGlyph } from '../../frame/icons';
