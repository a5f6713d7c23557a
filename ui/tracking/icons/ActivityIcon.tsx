import { Clock } from 'lucide';
import { classifyIconReference } from '../iconRef';
import type { ColorHex, IconReference } from '../records';
import { lucideGlyph } from './glyph';
import { GlyphSvg } from './GlyphSvg';
import { flagImageUrl } from './flags';
import { useIconRegistry } from './lazyRegistry';
import { GLYPH_FALLBACK_COLOR, MUTED_TEXT_COLOR } from './palette';

export const DEFAULT_ICON_SIZE = 16;
/** Emoji text sits a little smaller than glyphs so its line box fits the same square. */
export const EMOJI_SCALE = 0.9;

const NO_ICON_GLYPH = lucideGlyph(Clock);

export interface ActivityIconProps {
  icon: IconReference | undefined;
  /** Colours a glyph reference. */
  color?: ColorHex | null;
  size?: number;
  /** Glyph colour when the reference carries none. */
  fallbackColor?: string;
  /** Whether no icon draws the muted clock; otherwise it draws nothing. */
  showFallback?: boolean;
  /** Emoji text size as a fraction of the size; the tile grid draws emoji smaller. */
  emojiScale?: number;
  title?: string;
}

/** Draws any icon reference: a registry glyph, a flag image, emoji text, or the no-icon clock. */
export function ActivityIcon({
  icon,
  color,
  size = DEFAULT_ICON_SIZE,
  fallbackColor = GLYPH_FALLBACK_COLOR,
  showFallback = true,
  emojiScale = EMOJI_SCALE,
  title,
}: ActivityIconProps) {
  const kind = classifyIconReference(icon);
  const registry = useIconRegistry();
  const box = { width: `${size}px`, height: `${size}px`, flexShrink: 0 };

  switch (kind.kind) {
    case 'none':
      if (!showFallback) return null;
      return <GlyphSvg glyph={NO_ICON_GLYPH} size={size} color={MUTED_TEXT_COLOR} title={title} />;
    case 'glyph': {
      // Hold the square while the glyph table loads so rows don't shift.
      if (!registry)
        return <span data-icon-loading="" style={{ ...box, display: 'inline-block' }} />;
      const glyph = registry.glyphForKey(kind.key);
      if (!glyph) return null;
      return <GlyphSvg glyph={glyph} size={size} color={color || fallbackColor} title={title} />;
    }
    case 'flag': {
      const url = flagImageUrl(kind.countryCode);
      if (url) {
        return (
          <img
            src={url}
            alt={title ?? kind.countryCode.toUpperCase()}
            title={title}
            draggable={false}
            style={{ ...box, objectFit: 'contain', display: 'block' }}
          />
        );
      }
      return <EmojiText text={icon ?? ''} size={size} scale={emojiScale} title={title} />;
    }
    case 'text':
      return <EmojiText text={kind.text} size={size} scale={emojiScale} title={title} />;
  }
}

interface EmojiTextProps {
  text: string;
  size: number;
  scale: number;
  title?: string;
}

function EmojiText({ text, size, scale, title }: EmojiTextProps) {
  return (
    <span
      role="img"
      aria-label={title ?? text}
      title={title}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        width: `${size}px`,
        height: `${size}px`,
        fontSize: `${size * scale}px`,
        lineHeight: 1,
        flexShrink: 0,
      }}
    >
      {text}
    </span>
  );
}
