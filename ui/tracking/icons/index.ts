// The light entry to the icon catalogue: drawing, colours and the on-demand picker.
// The glyph table and the picker's data load in their own chunks.
export {
  ActivityIcon,
  DEFAULT_ICON_SIZE,
  EMOJI_SCALE,
  type ActivityIconProps,
} from './ActivityIcon';
export { LazyIconPicker, loadIconPicker } from './LazyIconPicker';
export type { IconPickerProps } from './IconPicker';
export { loadIconRegistry, useIconRegistry } from './lazyRegistry';
export { flagImageUrl } from './flags';
export {
  AREA_DOT_FALLBACK_COLOR,
  AREA_STRIPE_FALLBACK_COLOR,
  DEFAULT_COLOR,
  GLYPH_FALLBACK_COLOR,
  PALETTE,
  areaDotColor,
  areaStripeColor,
  glyphColor,
  paletteColor,
} from './palette';
