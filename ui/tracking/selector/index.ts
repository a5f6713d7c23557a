export {
  ActivitySelector,
  DEFAULT_PLACEHOLDER,
  DEFAULT_TITLE,
  type ActivitySelectorProps,
  type SelectorAnchor,
} from './ActivitySelector';
export {
  ActivityList,
  DEFAULT_EMPTY_TEXT,
  DEFAULT_SEARCH_PLACEHOLDER,
  type ActivityListOptions,
  type ActivityListProps,
} from './ActivityList';
export type { SelectorView } from './selectorItems';
export {
  SUGGESTION_FRESHNESS_MS,
  SuggestionCache,
  prefetchActivitySuggestions,
  suggestionCacheFor,
  type SuggestionSource,
} from './suggestionCache';
