import { EMOJI_CATEGORIES } from './emojiCategories';
import { EMOJI_KEYWORDS } from './emojiKeywords';
import { ICON_CATEGORIES } from './iconCategories';
import { ICON_KEYWORDS } from './iconKeywords';

export interface CatalogueMatches {
  /** Registry keys in category order, each once. */
  readonly icons: readonly string[];
  readonly emoji: readonly string[];
}

export function isSearching(text: string): boolean {
  return text.trim() !== '';
}

/** Icons by key or keywords and emoji by keywords or by the emoji itself, in picker order. */
export function searchCatalogue(text: string): CatalogueMatches {
  const needle = text.toLowerCase();
  const icons = new Set<string>();
  for (const category of ICON_CATEGORIES) {
    for (const key of category.keys) {
      if (icons.has(key)) continue;
      if (key.includes(needle) || iconKeywords(key).toLowerCase().includes(needle)) icons.add(key);
    }
  }
  const emoji = new Set<string>();
  for (const category of EMOJI_CATEGORIES) {
    for (const candidate of category.emoji) {
      if (emoji.has(candidate)) continue;
      const keywords = EMOJI_KEYWORDS.get(candidate)?.toLowerCase() ?? '';
      if (keywords.includes(needle) || candidate.includes(needle)) emoji.add(candidate);
    }
  }
  return { icons: [...icons], emoji: [...emoji] };
}

function iconKeywords(key: string): string {
  return Object.hasOwn(ICON_KEYWORDS, key) ? (ICON_KEYWORDS[key] ?? '') : '';
}

/** The picker's tooltip: the keyword string, or the key itself. */
export function iconTooltip(key: string): string {
  return iconKeywords(key) || key;
}

export function emojiTooltip(emoji: string): string {
  return EMOJI_KEYWORDS.get(emoji) ?? emoji;
}
