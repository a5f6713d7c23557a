import type { Activity, Area, ColorHex } from '../tracking/records';
import type { StatisticsItem } from './records';

export interface RollUpNode {
  activity: Pick<Activity, 'id' | 'name' | 'icon' | 'icon_color' | 'parent_id'>;
  /** The activity's own item, when the result has one. */
  item: StatisticsItem | null;
  ownMinutes: number;
  /** Own minutes plus those of every descendant. */
  totalMinutes: number;
  /** Of the result's `total_minutes`. */
  percentage: number;
  depth: number;
  color: ColorHex;
  /** Two or more colours when the row is painted as a gradient. */
  gradientColors: ColorHex[] | null;
  /** Largest total first. */
  children: RollUpNode[];
}

type RollUpActivity = Pick<Activity, 'id' | 'name' | 'icon' | 'icon_color' | 'parent_id'> & {
  assignments?: { area_id: number }[];
};

export interface RollUpInput {
  /** Items of a result grouped by activity. */
  items: readonly StatisticsItem[];
  totalMinutes: number;
  /** The user's activity list; its order decides ties between roots of equal total. */
  activities: readonly RollUpActivity[];
  areas: readonly Pick<Area, 'id' | 'color'>[];
  /** Palette colour of a number (entry at i mod 30). */
  paletteColor: (index: number) => ColorHex;
}

/** Row colours of an activity: its item's, else its areas', else its icon colour, else the palette's. */
export function rollUpColors(
  activity: RollUpActivity,
  item: StatisticsItem | null,
  areaColors: ReadonlyMap<number, ColorHex>,
  paletteColor: (index: number) => ColorHex,
): { color: ColorHex; gradientColors: ColorHex[] | null } {
  if (item) {
    const gradient = item.gradient_colors ?? [];
    return { color: item.color, gradientColors: gradient.length >= 2 ? [...gradient] : null };
  }
  const fromAreas = (activity.assignments ?? [])
    .map((assignment) => areaColors.get(assignment.area_id))
    .filter((color): color is ColorHex => Boolean(color));
  if (fromAreas.length > 0) {
    return { color: fromAreas[0]!, gradientColors: fromAreas.length >= 2 ? fromAreas : null };
  }
  if (activity.icon_color) return { color: activity.icon_color, gradientColors: null };
  return { color: paletteColor(activity.id), gradientColors: null };
}

/** The activity tree of a statistics result, with each branch's time summed into its root. */
export function rollUpActivityTree(input: RollUpInput): RollUpNode[] {
  const itemById = new Map<number, StatisticsItem>();
  for (const item of input.items) if (item.id !== null) itemById.set(item.id, item);
  const areaColors = new Map<number, ColorHex>();
  for (const area of input.areas) if (area.color) areaColors.set(area.id, area.color);
  const childrenOf = new Map<number, RollUpActivity[]>();
  for (const activity of input.activities) {
    if (activity.parent_id === null || activity.parent_id === undefined) continue;
    const siblings = childrenOf.get(activity.parent_id) ?? [];
    siblings.push(activity);
    childrenOf.set(activity.parent_id, siblings);
  }

  // The visited set keeps a corrupted list with a parent cycle from recursing forever.
  const visited = new Set<number>();
  const build = (activity: RollUpActivity, depth: number): RollUpNode | null => {
    if (visited.has(activity.id)) return null;
    visited.add(activity.id);
    const item = itemById.get(activity.id) ?? null;
    const ownMinutes = item?.minutes ?? 0;
    const children = (childrenOf.get(activity.id) ?? [])
      .map((child) => build(child, depth + 1))
      .filter((child): child is RollUpNode => child !== null);
    const totalMinutes = ownMinutes + children.reduce((sum, child) => sum + child.totalMinutes, 0);
    if (totalMinutes === 0) return null;
    return {
      activity,
      item,
      ownMinutes,
      totalMinutes,
      percentage: input.totalMinutes > 0 ? (totalMinutes / input.totalMinutes) * 100 : 0,
      depth,
      ...rollUpColors(activity, item, areaColors, input.paletteColor),
      children: sortByTotal(children),
    };
  };

  const roots = input.activities
    .filter((activity) => activity.parent_id === null || activity.parent_id === undefined)
    .map((activity) => build(activity, 0))
    .filter((node): node is RollUpNode => node !== null);
  return sortByTotal(roots);
}

function sortByTotal(nodes: RollUpNode[]): RollUpNode[] {
  return nodes.sort((a, b) => b.totalMinutes - a.totalMinutes);
}

/** Depth-first rows of a rolled-up tree, skipping the children of collapsed activities. */
export function flattenRollUp(
  nodes: readonly RollUpNode[],
  collapsed: ReadonlySet<number> = new Set(),
): RollUpNode[] {
  const rows: RollUpNode[] = [];
  const visit = (node: RollUpNode) => {
    rows.push(node);
    if (!collapsed.has(node.activity.id)) node.children.forEach(visit);
  };
  nodes.forEach(visit);
  return rows;
}
