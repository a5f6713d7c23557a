import { useMemo, useState } from 'preact/hooks';
import { classifyIconReference, glyphReference } from '../iconRef';
import type { ColorHex, IconReference } from '../records';
import { emojiTooltip, iconTooltip, isSearching, searchCatalogue } from './catalogueSearch';
import { EMOJI_CATEGORIES } from './emojiCategories';
import { flagImageUrl } from './flags';
import { GlyphSvg } from './GlyphSvg';
import { ICON_CATEGORIES } from './iconCategories';
import { glyphForKey } from './iconRegistry';
import { DEFAULT_COLOR, PALETTE } from './palette';
import './iconPicker.css';

export const SEARCH_ICON_LIMIT = 18;
export const SEARCH_EMOJI_LIMIT = 24;
const GRID_GLYPH_SIZE = 24;
const FOOTER_GLYPH_SIZE = 28;
const FLAG_CELL_SIZE = 24;

export type PickerMode = 'emoji' | 'icons';

export interface IconPickerProps {
  /** The reference the picker opens on. */
  value: IconReference | undefined;
  /** Colour of the glyphs in the grid; the palette's first colour when absent. */
  color?: ColorHex | null;
  /** Offers the palette row when given. */
  onColorChange?: (color: ColorHex) => void;
  onSelect: (reference: string) => void;
  onClose: () => void;
  /** Stay open after a selection. */
  keepOpen?: boolean;
}

export function IconPicker({
  value,
  color,
  onColorChange,
  onSelect,
  onClose,
  keepOpen = false,
}: IconPickerProps) {
  const initial = classifyIconReference(value);
  const [mode, setMode] = useState<PickerMode>(initial.kind === 'glyph' ? 'icons' : 'emoji');
  const [category, setCategory] = useState(
    initial.kind === 'glyph' ? ICON_CATEGORIES[0]!.name : EMOJI_CATEGORIES[0]!.name,
  );
  const [marked, setMarked] = useState<string | undefined>(
    initial.kind === 'glyph' && glyphForKey(initial.key) ? initial.key : undefined,
  );
  const [search, setSearch] = useState('');
  const glyphColor = color || DEFAULT_COLOR;
  const searching = isSearching(search);
  const matches = useMemo(() => (searching ? searchCatalogue(search) : undefined), [search]);

  const switchMode = (next: PickerMode) => {
    setMode(next);
    setCategory(next === 'icons' ? ICON_CATEGORIES[0]!.name : EMOJI_CATEGORIES[0]!.name);
    setSearch('');
  };
  const chooseEmoji = (emoji: string) => {
    onSelect(emoji);
    if (!keepOpen) onClose();
  };
  const save = () => {
    if (!marked) return;
    onSelect(glyphReference(marked));
    if (!keepOpen) onClose();
  };

  const showColors =
    onColorChange !== undefined && (searching ? marked !== undefined : mode === 'icons');
  const showFooter = searching || mode === 'icons';
  const categories = mode === 'icons' ? ICON_CATEGORIES : EMOJI_CATEGORIES;

  const iconCell = (key: string) => {
    const glyph = glyphForKey(key);
    if (!glyph) return null;
    const tooltip = iconTooltip(key);
    return (
      <button
        type="button"
        key={key}
        class={`plenta-icon-picker__cell${marked === key ? ' plenta-icon-picker__cell--marked' : ''}`}
        title={tooltip}
        aria-label={tooltip}
        aria-pressed={marked === key}
        data-icon-key={key}
        onClick={() => setMarked(key)}
      >
        <GlyphSvg glyph={glyph} size={GRID_GLYPH_SIZE} color={glyphColor} />
      </button>
    );
  };
  const emojiCell = (emoji: string) => {
    const tooltip = emojiTooltip(emoji);
    return (
      <button
        type="button"
        key={emoji}
        class="plenta-icon-picker__cell plenta-icon-picker__cell--emoji"
        title={tooltip}
        aria-label={tooltip}
        data-emoji={emoji}
        onClick={() => chooseEmoji(emoji)}
      >
        <EmojiFace emoji={emoji} />
      </button>
    );
  };

  return (
    <div class="plenta-icon-picker" role="dialog" aria-label="Select Icon or Emoji">
      <div class="plenta-icon-picker__header">
        <h2 class="plenta-icon-picker__title">Select Icon or Emoji</h2>
        <button
          type="button"
          class="plenta-icon-picker__close"
          aria-label="Close"
          onClick={onClose}
        >
          ×
        </button>
      </div>
      <div class="plenta-icon-picker__modes" role="group">
        {(['emoji', 'icons'] as const).map((m) => (
          <button
            type="button"
            key={m}
            class={`plenta-icon-picker__mode${mode === m ? ' plenta-icon-picker__mode--active' : ''}`}
            aria-pressed={mode === m}
            onClick={() => switchMode(m)}
          >
            {m === 'emoji' ? 'Emojis' : 'Icons'}
          </button>
        ))}
      </div>
      <div class="plenta-icon-picker__search">
        <input
          type="text"
          placeholder="Search icons and emojis..."
          value={search}
          onInput={(event) => setSearch(event.currentTarget.value)}
        />
        {search !== '' && (
          <button
            type="button"
            class="plenta-icon-picker__clear"
            aria-label="Clear search"
            onClick={() => setSearch('')}
          >
            ×
          </button>
        )}
      </div>

      {matches ? (
        <div class="plenta-icon-picker__body">
          {matches.icons.length === 0 && matches.emoji.length === 0 && (
            <p class="plenta-icon-picker__empty">{`No results found for "${search}"`}</p>
          )}
          {matches.icons.length > 0 && (
            <section>
              <h3 class="plenta-icon-picker__heading">Icons</h3>
              <div class="plenta-icon-picker__grid plenta-icon-picker__grid--icons">
                {matches.icons.slice(0, SEARCH_ICON_LIMIT).map(iconCell)}
              </div>
              {matches.icons.length > SEARCH_ICON_LIMIT && (
                <p class="plenta-icon-picker__more">
                  {`+${matches.icons.length - SEARCH_ICON_LIMIT} more icons`}
                </p>
              )}
            </section>
          )}
          {matches.emoji.length > 0 && (
            <section>
              <h3 class="plenta-icon-picker__heading">Emojis</h3>
              <div class="plenta-icon-picker__grid plenta-icon-picker__grid--emoji">
                {matches.emoji.slice(0, SEARCH_EMOJI_LIMIT).map(emojiCell)}
              </div>
              {matches.emoji.length > SEARCH_EMOJI_LIMIT && (
                <p class="plenta-icon-picker__more">
                  {`+${matches.emoji.length - SEARCH_EMOJI_LIMIT} more emojis`}
                </p>
              )}
            </section>
          )}
        </div>
      ) : (
        <>
          <div class="plenta-icon-picker__categories" role="tablist">
            {categories.map((c) => (
              <button
                type="button"
                key={c.name}
                role="tab"
                aria-selected={c.name === category}
                class={`plenta-icon-picker__category${c.name === category ? ' plenta-icon-picker__category--active' : ''}`}
                onClick={() => setCategory(c.name)}
              >
                {c.name}
              </button>
            ))}
          </div>
          <div class="plenta-icon-picker__body">
            {mode === 'icons' ? (
              <div class="plenta-icon-picker__grid plenta-icon-picker__grid--icons">
                {ICON_CATEGORIES.find((c) => c.name === category)?.keys.map(iconCell)}
              </div>
            ) : (
              <div class="plenta-icon-picker__grid plenta-icon-picker__grid--emoji">
                {EMOJI_CATEGORIES.find((c) => c.name === category)?.emoji.map(emojiCell)}
              </div>
            )}
          </div>
        </>
      )}

      {showColors && (
        <div class="plenta-icon-picker__colors">
          <span class="plenta-icon-picker__colors-label">Icon Color</span>
          <div class="plenta-icon-picker__swatches">
            {PALETTE.map((swatch) => (
              <button
                type="button"
                key={swatch}
                class={`plenta-icon-picker__swatch${swatch === glyphColor ? ' plenta-icon-picker__swatch--current' : ''}`}
                style={{ backgroundColor: swatch }}
                aria-label={`Select icon color ${swatch}`}
                aria-pressed={swatch === glyphColor}
                onClick={() => onColorChange?.(swatch)}
              />
            ))}
          </div>
        </div>
      )}

      {showFooter && (
        <div class="plenta-icon-picker__footer">
          <div class="plenta-icon-picker__selection">
            {marked && glyphForKey(marked) ? (
              <>
                <GlyphSvg
                  glyph={glyphForKey(marked)!}
                  size={FOOTER_GLYPH_SIZE}
                  color={glyphColor}
                />
                <span>Selected</span>
              </>
            ) : (
              <span class="plenta-icon-picker__hint">Select an icon above</span>
            )}
          </div>
          <button type="button" class="plenta-icon-picker__save" disabled={!marked} onClick={save}>
            Save
          </button>
        </div>
      )}
    </div>
  );
}

/** Country flags show as images, since Linux emoji fonts draw them as bare letters. */
function EmojiFace({ emoji }: { emoji: string }) {
  const kind = classifyIconReference(emoji);
  const url = kind.kind === 'flag' ? flagImageUrl(kind.countryCode) : undefined;
  if (url) {
    return (
      <img
        src={url}
        alt=""
        draggable={false}
        width={FLAG_CELL_SIZE}
        height={FLAG_CELL_SIZE}
        style={{ objectFit: 'contain' }}
      />
    );
  }
  return <span class="plenta-icon-picker__emoji">{emoji}</span>;
}
