// The rows of the activity selector for each of its views, built from the activity list,
// the caller's restrictions, the search text and the suggestion lists.
import type { Activity, SuggestionList } from '../records';

export type SelectorView = 'recent' | 'tree' | 'az';

export const SELECTOR_VIEWS: readonly { view: SelectorView; label: string }[] = [
  { view: 'recent', label: 'Recent' },
  { view: 'tree', label: 'Tree' },
  { view: 'az', label: 'A-Z' },
];

export type SelectorGroup = 'suggested' | 'recent' | 'rest';

/** How many predicted activities lead the recent view. */
export const MAX_SUGGESTED = 5;
export const LIKELY_NEXT_LABEL = 'Likely next';

export interface ActivityItem {
  kind: 'activity';
  activity: Activity;
  /** 0 for top level; only the tree view indents. */
  depth: number;
  /** False for tree folders shown only because something below them may be chosen. */
  selectable: boolean;
  /** Recent view only. */
  group?: SelectorGroup;
  /** "Likely next" on the first suggested row. */
  sectionLabel?: string;
  /** A separator above the row. */
  showDivider: boolean;
}

/** The choice of no activity. */
export interface NoneItem {
  kind: 'none';
  depth: 0;
  selectable: true;
  showDivider: false;
}

export type SelectorItem = ActivityItem | NoneItem;

export const NONE_ITEM: NoneItem = { kind: 'none', depth: 0, selectable: true, showDivider: false };

export interface SelectorFilter {
  excludeId?: number | null;
  excludeIds?: Iterable<number> | null;
  trackableOnly?: boolean;
  /** As typed; trimmed and lower-cased here. */
  search?: string;
}

export interface SuggestionLists {
  recent?: SuggestionList;
  aroundNow?: SuggestionList;
  /** Successors of the context activity. */
  nextAfter?: SuggestionList;
  contextActivityId?: number | null;
}

const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** Locale-aware order of names, ignoring case and accents. */
export function compareByName(a: Pick<Activity, 'name'>, b: Pick<Activity, 'name'>): number {
  return nameCollator.compare(a.name, b.name);
}

function normalisedSearch(search: string | undefined): string {
  return (search ?? '').trim().toLowerCase();
}

function matcher(search: string | undefined): (activity: Activity) => boolean {
  const text = normalisedSearch(search);
  if (!text) return () => true;
  return (activity) => activity.name.toLowerCase().includes(text);
}

function visibleActivities(activities: readonly Activity[], filter: SelectorFilter): Activity[] {
  const excluded = new Set<number>(filter.excludeIds ?? []);
  if (filter.excludeId !== null && filter.excludeId !== undefined) excluded.add(filter.excludeId);
  return activities.filter((activity) => !excluded.has(activity.id));
}

function offeredActivities(activities: readonly Activity[], filter: SelectorFilter): Activity[] {
  const visible = visibleActivities(activities, filter);
  return filter.trackableOnly ? visible.filter((activity) => activity.trackable) : visible;
}

function flatItem(activity: Activity, group?: SelectorGroup): ActivityItem {
  return { kind: 'activity', activity, depth: 0, selectable: true, group, showDivider: false };
}

/** Predicted ids by rank: the context's successors first, then around-now; each id once. */
export function predictionRanking(lists: SuggestionLists): Map<number, number> {
  const ranking = new Map<number, number>();
  const context = lists.contextActivityId ?? null;
  for (const list of [lists.nextAfter ?? [], lists.aroundNow ?? []]) {
    for (const id of list) {
      if (id === context || ranking.has(id)) continue;
      ranking.set(id, ranking.size);
    }
  }
  return ranking;
}

export function recentViewItems(
  activities: readonly Activity[],
  filter: SelectorFilter,
  lists: SuggestionLists,
): ActivityItem[] {
  const offered = offeredActivities(activities, filter);
  const ranking = predictionRanking(lists);

  const suggested = offered
    .filter((activity) => ranking.has(activity.id))
    .sort((a, b) => ranking.get(a.id)! - ranking.get(b.id)!)
    .slice(0, MAX_SUGGESTED);
  const taken = new Set(suggested.map((activity) => activity.id));

  const byId = new Map(offered.map((activity) => [activity.id, activity]));
  const recent: Activity[] = [];
  for (const id of lists.recent ?? []) {
    const activity = byId.get(id);
    if (!activity || taken.has(id)) continue;
    recent.push(activity);
    taken.add(id);
  }

  const rest = offered.filter((activity) => !taken.has(activity.id)).sort(compareByName);

  const matches = matcher(filter.search);
  const groups: [SelectorGroup, Activity[]][] = [
    ['suggested', suggested.filter(matches)],
    ['recent', recent.filter(matches)],
    ['rest', rest.filter(matches)],
  ];

  const items: ActivityItem[] = [];
  for (const [group, members] of groups) {
    members.forEach((activity, index) => {
      const item = flatItem(activity, group);
      if (index === 0) {
        if (group === 'suggested') item.sectionLabel = LIKELY_NEXT_LABEL;
        else item.showDivider = items.length > 0;
      }
      items.push(item);
    });
  }
  return items;
}

export function treeViewItems(
  activities: readonly Activity[],
  filter: SelectorFilter,
): ActivityItem[] {
  const visible = visibleActivities(activities, filter);
  const visibleIds = new Set(visible.map((activity) => activity.id));
  const children = new Map<number | null, Activity[]>();
  for (const activity of visible) {
    const parent =
      activity.parent_id !== null && visibleIds.has(activity.parent_id) ? activity.parent_id : null;
    const siblings = children.get(parent);
    if (siblings) siblings.push(activity);
    else children.set(parent, [activity]);
  }
  for (const siblings of children.values()) siblings.sort(compareByName);

  const trackableOnly = filter.trackableOnly ?? false;
  const walked = new Set<number>();
  const walk = (activity: Activity, depth: number): ActivityItem[] => {
    walked.add(activity.id);
    const below: ActivityItem[] = [];
    for (const child of children.get(activity.id) ?? []) {
      if (!walked.has(child.id)) below.push(...walk(child, depth + 1));
    }
    const selectable = !(trackableOnly && !activity.trackable);
    if (!selectable && below.length === 0) return [];
    return [{ kind: 'activity', activity, depth, selectable, showDivider: false }, ...below];
  };

  const items: ActivityItem[] = [];
  for (const root of children.get(null) ?? []) items.push(...walk(root, 0));
  // A damaged parent chain that loops has no top-level member; show its members rather than lose them.
  for (const activity of [...visible].sort(compareByName)) {
    if (!walked.has(activity.id)) items.push(...walk(activity, 0));
  }

  const matches = matcher(filter.search);
  return items.filter((item) => matches(item.activity));
}

export function azViewItems(
  activities: readonly Activity[],
  filter: SelectorFilter,
): ActivityItem[] {
  const matches = matcher(filter.search);
  return offeredActivities(activities, filter)
    .filter(matches)
    .sort(compareByName)
    .map((activity) => flatItem(activity));
}

export interface SelectorItemsInput {
  view: SelectorView;
  activities: readonly Activity[];
  filter: SelectorFilter;
  lists: SuggestionLists;
  /** Offer "None" first (it stands aside while a search text is typed). */
  showNoneOption: boolean;
}

export function selectorItems(input: SelectorItemsInput): SelectorItem[] {
  const { view, activities, filter, lists } = input;
  const rows =
    view === 'recent'
      ? recentViewItems(activities, filter, lists)
      : view === 'tree'
        ? treeViewItems(activities, filter)
        : azViewItems(activities, filter);
  const offerNone = input.showNoneOption && normalisedSearch(filter.search) === '';
  return offerNone ? [NONE_ITEM, ...rows] : rows;
}

/** Index of the first row that can be chosen, or -1. */
export function firstSelectableIndex(items: readonly SelectorItem[]): number {
  return items.findIndex((item) => item.selectable);
}

/** The next (step 1) or previous (step -1) row that can be chosen; stays put at the ends. */
export function stepHighlight(items: readonly SelectorItem[], from: number, step: 1 | -1): number {
  for (let index = from + step; index >= 0 && index < items.length; index += step) {
    if (items[index]!.selectable) return index;
  }
  return from;
}
