import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Check } from 'lucide';
import { Spinner } from '../../frame/Spinner';
import { ActivityIcon } from '../icons';
import type { Activity } from '../records';
import { LineGlyph } from '../../frame/icons';
import {
  SELECTOR_VIEWS,
  firstSelectableIndex,
  selectorItems,
  stepHighlight,
  type SelectorItem,
  type SelectorView,
} from './selectorItems';
import type { SuggestionSource } from './suggestionCache';
import { useSuggestionCache, useSuggestionLists } from './useSuggestionLists';
import './selector.css';

export const DEFAULT_SEARCH_PLACEHOLDER = 'Search activities...';
export const DEFAULT_EMPTY_TEXT = 'No activities found.';
/** Indent of each tree level below the first, in pixels. */
export const TREE_INDENT_PX = 12;
const ROW_ICON_SIZE = 16;

/** What every form of the selector shows and offers. */
export interface ActivityListOptions {
  activities: readonly Activity[];
  /** The selected activity, or null. */
  value: number | null;
  excludeId?: number | null;
  excludeIds?: Iterable<number> | null;
  /** Offer only activities that can be tracked; the tree keeps folders as unselectable parents. */
  trackableOnly?: boolean;
  /** The activity whose usual successors lead the list. */
  contextActivityId?: number | null;
  showIcons?: boolean;
  showNoneOption?: boolean;
  showCheckmarks?: boolean;
  searchPlaceholder?: string;
  emptyText?: string;
  defaultView?: SelectorView;
  lockView?: boolean;
  /** Colour of glyph icons that have none of their own. */
  iconFallbackColor?: string;
  /** Where the suggestion lists come from; this window's REST client by default. */
  suggestionSource?: SuggestionSource;
}

export interface ActivityListProps extends ActivityListOptions {
  /** The chosen activity id, or null for "None". */
  onChange(id: number | null): void;
  /** Escape was pressed, or a row was chosen. */
  onRequestClose?(): void;
  /** Which element takes the focus when the list appears. */
  initialFocus?: 'search' | 'list' | 'none';
  /** Accessible name of the list. */
  label?: string;
  /** While false the list neither loads suggestions nor reacts; true for a list shown on its own. */
  active?: boolean;
}

/** The searchable list of the activity selector, without trigger or panel. */
export function ActivityList({
  activities,
  value,
  excludeId,
  excludeIds,
  trackableOnly = false,
  contextActivityId = null,
  showIcons = false,
  showNoneOption = true,
  showCheckmarks = true,
  searchPlaceholder = DEFAULT_SEARCH_PLACEHOLDER,
  emptyText = DEFAULT_EMPTY_TEXT,
  defaultView = 'recent',
  lockView = false,
  iconFallbackColor,
  suggestionSource,
  onChange,
  onRequestClose,
  initialFocus = 'search',
  label = 'Activities',
  active = true,
}: ActivityListProps) {
  const [view, setView] = useState<SelectorView>(defaultView);
  const [search, setSearch] = useState('');
  const [highlight, setHighlightState] = useState(-1);
  // Key presses can arrive faster than renders; they read the latest highlight from here.
  const highlightRef = useRef(-1);
  const setHighlight = (index: number) => {
    highlightRef.current = index;
    setHighlightState(index);
  };
  const cache = useSuggestionCache(suggestionSource);
  const { lists, loading: listsLoading } = useSuggestionLists(cache, contextActivityId, active);
  const loading = view === 'recent' && listsLoading;

  const excludeKey = excludeIds ? [...excludeIds].join(',') : '';
  const items = useMemo(
    () =>
      selectorItems({
        view,
        activities,
        filter: { excludeId, excludeIds, trackableOnly, search },
        lists,
        showNoneOption,
      }),
    // excludeIds is compared by content: callers often pass a fresh Set on each render.
    [view, activities, excludeId, excludeKey, trackableOnly, search, lists, showNoneOption],
  );

  useLayoutEffect(() => {
    setHighlight(firstSelectableIndex(items));
    // Only these changes move the highlight back to the top; list updates keep it.
  }, [view, search, loading]);

  const highlighted = highlight >= 0 && highlight < items.length ? highlight : -1;

  const baseId = useId();
  const listId = `${baseId}-list`;
  const rowId = (index: number) => `${baseId}-row-${index}`;

  const rootRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!active) return;
    if (initialFocus === 'search') searchRef.current?.focus();
    else if (initialFocus === 'list') rootRef.current?.focus();
  }, [active, initialFocus]);

  useEffect(() => {
    if (highlighted < 0) return;
    const row = document.getElementById(rowId(highlighted));
    if (row && typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'nearest' });
  }, [highlighted]);

  const choose = (item: SelectorItem | undefined) => {
    if (!item || !item.selectable) return;
    onChange(item.kind === 'none' ? null : item.activity.id);
    onRequestClose?.();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp':
        event.preventDefault();
        if (!loading) {
          const from = highlightRef.current < items.length ? highlightRef.current : -1;
          setHighlight(stepHighlight(items, from, event.key === 'ArrowDown' ? 1 : -1));
        }
        break;
      case 'Enter':
        event.preventDefault();
        if (!loading) choose(items[highlightRef.current]);
        break;
      case 'Escape':
        event.preventDefault();
        event.stopPropagation();
        onRequestClose?.();
        break;
    }
  };

  return (
    <div class="plenta-selector" ref={rootRef} tabIndex={-1} onKeyDown={onKeyDown}>
      <div class="plenta-selector-search">
        <input
          ref={searchRef}
          class="input"
          type="text"
          role="combobox"
          aria-expanded="true"
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={highlighted >= 0 && !loading ? rowId(highlighted) : undefined}
          aria-label={searchPlaceholder}
          placeholder={searchPlaceholder}
          value={search}
          onInput={(event) => setSearch((event.currentTarget as HTMLInputElement).value)}
        />
      </div>
      {!lockView && (
        <div class="plenta-selector-tabs" role="tablist" aria-label="View">
          {SELECTOR_VIEWS.map((tab) => (
            <button
              key={tab.view}
              type="button"
              role="tab"
              aria-selected={view === tab.view}
              class={view === tab.view ? 'plenta-selector-tab active' : 'plenta-selector-tab'}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => setView(tab.view)}
            >
              {tab.label}
            </button>
          ))}
        </div>
      )}
      {loading ? (
        <div class="plenta-selector-loading" role="status" aria-label="Loading suggestions">
          <Spinner size="sm" />
        </div>
      ) : items.length === 0 ? (
        <p class="plenta-selector-empty">{emptyText}</p>
      ) : (
        <ul
          id={listId}
          class="plenta-selector-list"
          role="listbox"
          aria-label={label}
          onWheel={(event) => event.stopPropagation()}
        >
          {items.map((item, index) => (
            <Row
              key={item.kind === 'none' ? 'none' : item.activity.id}
              id={rowId(index)}
              item={item}
              selected={item.kind === 'none' ? value === null : item.activity.id === value}
              highlighted={index === highlighted}
              showCheckmarks={showCheckmarks}
              showIcons={showIcons}
              iconFallbackColor={iconFallbackColor}
              onHover={() => item.selectable && setHighlight(index)}
              onChoose={() => choose(item)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

interface RowProps {
  id: string;
  item: SelectorItem;
  selected: boolean;
  highlighted: boolean;
  showCheckmarks: boolean;
  showIcons: boolean;
  iconFallbackColor: string | undefined;
  onHover(): void;
  onChoose(): void;
}

function Row({
  id,
  item,
  selected,
  highlighted,
  showCheckmarks,
  showIcons,
  iconFallbackColor,
  onHover,
  onChoose,
}: RowProps) {
  const classes = ['plenta-selector-row'];
  if (highlighted) classes.push('highlighted');
  if (!item.selectable) classes.push('unselectable');
  if (item.kind === 'none') classes.push('none');
  const activity = item.kind === 'activity' ? item.activity : undefined;
  return (
    <>
      {item.kind === 'activity' && item.sectionLabel && (
        <li role="presentation" class="plenta-selector-section">
          {item.sectionLabel}
        </li>
      )}
      {item.showDivider && <li role="separator" class="plenta-selector-divider" />}
      <li
        id={id}
        role="option"
        aria-selected={selected}
        aria-disabled={item.selectable ? undefined : 'true'}
        data-group={item.kind === 'activity' ? item.group : undefined}
        class={classes.join(' ')}
        onMouseEnter={onHover}
        onMouseMove={highlighted ? undefined : onHover}
        onMouseDown={(event) => event.preventDefault()}
        onClick={onChoose}
      >
        {showCheckmarks && (
          <span
            class="plenta-selector-check"
            style={{ visibility: selected ? 'visible' : 'hidden' }}
          >
            <LineGlyph node={Check} size={14} />
          </span>
        )}
        {item.depth > 0 && (
          <span
            class="plenta-selector-branch"
            aria-hidden="true"
            style={{ marginLeft: `${(item.depth - 1) * TREE_INDENT_PX}px` }}
          >
            └
          </span>
        )}
        {showIcons && activity && (
          <ActivityIcon
            icon={activity.icon}
            color={activity.icon_color}
            size={ROW_ICON_SIZE}
            fallbackColor={iconFallbackColor}
          />
        )}
        <span class="plenta-selector-name">{activity ? activity.name : 'None'}</span>
      </li>
    </>
  );
}
