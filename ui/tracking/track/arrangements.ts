// The three list arrangements of the track screen as plain data: the tree with
// aggregated seconds, the groups by area with their shares, and the A–Z groups.
import { AREA_STRIPE_FALLBACK_COLOR } from '../icons/palette';
import type { Activity, Area } from '../records';
import { RUNNING_STRIPE_COLOR, baseSeconds } from './liveTime';

export interface TreeNode {
  activity: Activity;
  depth: number;
  children: TreeNode[];
  /** Own base plus every descendant's base. */
  aggregatedSeconds: number;
  /** It or a descendant is the running activity. */
  containsRunning: boolean;
}

/**
 * The activity tree by `parent_id`, children by `order`. Activities whose parent is missing
 * from the list are left out, with their subtrees.
 */
export function buildTree(activities: readonly Activity[], runningId: number | null): TreeNode[] {
  const byParent = new Map<number | null, Activity[]>();
  const ids = new Set(activities.map((a) => a.id));
  for (const activity of activities) {
    const parent = activity.parent_id ?? null;
    if (parent !== null && !ids.has(parent)) continue;
    const siblings = byParent.get(parent) ?? [];
    siblings.push(activity);
    byParent.set(parent, siblings);
  }
  const visiting = new Set<number>();
  const build = (parent: number | null, depth: number): TreeNode[] => {
    const siblings = [...(byParent.get(parent) ?? [])].sort(
      (a, b) => (a.order ?? 0) - (b.order ?? 0),
    );
    const nodes: TreeNode[] = [];
    for (const activity of siblings) {
      // A cycle in bad data must not hang the screen.
      if (visiting.has(activity.id)) continue;
      visiting.add(activity.id);
      const children = build(activity.id, depth + 1);
      visiting.delete(activity.id);
      nodes.push({
        activity,
        depth,
        children,
        aggregatedSeconds:
          baseSeconds(activity) + children.reduce((sum, child) => sum + child.aggregatedSeconds, 0),
        containsRunning:
          activity.id === runningId || children.some((child) => child.containsRunning),
      });
    }
    return nodes;
  };
  return build(null, 0);
}

/** The rows shown: collapsed nodes hide their subtrees. */
export function visibleTreeRows(
  nodes: readonly TreeNode[],
  collapsed: ReadonlySet<number>,
): TreeNode[] {
  const rows: TreeNode[] = [];
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      rows.push(node);
      if (!collapsed.has(node.activity.id)) walk(node.children);
    }
  };
  walk(nodes);
  return rows;
}

export const UNASSIGNED_GROUP_NAME = 'Unassigned';
export const UNASSIGNED_DOT_COLOR = '#9ca3af';

export interface AreaGroupMember {
  activity: Activity;
  /** Share of the activity's time that counts for this group, 0 to 100. */
  percentage: number;
}

export interface AreaGroup {
  /** Null for "Unassigned". */
  areaId: number | null;
  name: string;
  color: string;
  members: AreaGroupMember[];
}

/** One group per area in area order, then "Unassigned"; groups without activities left out. */
export function groupByArea(activities: readonly Activity[], areas: readonly Area[]): AreaGroup[] {
  const trackable = activities.filter((a) => a.trackable);
  const groups: AreaGroup[] = [];
  for (const area of areas) {
    const members: AreaGroupMember[] = [];
    for (const activity of trackable) {
      const assignment = activity.assignments?.find((a) => a.area_id === area.id);
      if (assignment) members.push({ activity, percentage: assignment.percentage });
    }
    if (members.length > 0) {
      groups.push({
        areaId: area.id,
        name: area.name,
        color: area.color ?? AREA_STRIPE_FALLBACK_COLOR,
        members,
      });
    }
  }
  const unassigned = trackable
    .filter((a) => !a.assignments || a.assignments.length === 0)
    .map((activity) => ({ activity, percentage: 100 }));
  if (unassigned.length > 0) {
    groups.push({
      areaId: null,
      name: UNASSIGNED_GROUP_NAME,
      color: UNASSIGNED_DOT_COLOR,
      members: unassigned,
    });
  }
  return groups;
}

/** The group's base total: each activity's base times its share for this area, rounded. */
export function groupBaseSeconds(group: AreaGroup): number {
  let total = 0;
  for (const { activity, percentage } of group.members) {
    const base = baseSeconds(activity);
    if (base > 0) total += Math.round((base * percentage) / 100);
  }
  return total;
}

/** The running activity's share in the group, or null when it is not in the group. */
export function runningShare(group: AreaGroup, runningId: number | null): number | null {
  if (runningId === null) return null;
  const member = group.members.find((m) => m.activity.id === runningId);
  return member ? member.percentage : null;
}

export function groupTotalSeconds(
  group: AreaGroup,
  runningId: number | null,
  live: number,
): number {
  const share = runningShare(group, runningId);
  return groupBaseSeconds(group) + (share === null ? 0 : Math.round((live * share) / 100));
}

export interface LetterGroup {
  letter: string;
  activities: Activity[];
}

/**
 * The upper-cased first character; accents are dropped so that "Äpfel" and "apple", which the
 * collator sorts together, share one heading.
 */
function headingLetter(name: string, locale?: string): string {
  const first = [...name][0];
  if (!first) return '#';
  const upper = first.toLocaleUpperCase(locale);
  return upper.normalize('NFD').replace(/\p{M}+/gu, '') || upper;
}

/** Trackable activities by name, locale-aware, under the upper-cased first character. */
export function groupAlphabetically(
  activities: readonly Activity[],
  locale?: string,
): LetterGroup[] {
  const collator = new Intl.Collator(locale, { sensitivity: 'base', numeric: true });
  const sorted = activities
    .filter((a) => a.trackable)
    .sort((a, b) => collator.compare(a.name, b.name));
  const groups: LetterGroup[] = [];
  for (const activity of sorted) {
    const letter = headingLetter(activity.name, locale);
    const last = groups[groups.length - 1];
    if (last && collator.compare(last.letter, letter) === 0) last.activities.push(activity);
    else groups.push({ letter, activities: [activity] });
  }
  return groups;
}

/** The CSS background of a row's left stripe. */
export function areaStripe(
  activity: Pick<Activity, 'assignments'>,
  areas: readonly Area[],
  running: boolean,
  useAreas: boolean,
): string {
  if (running) return RUNNING_STRIPE_COLOR;
  const assignments = activity.assignments ?? [];
  if (!useAreas || assignments.length === 0) return 'transparent';
  const colorOf = (areaId: number) =>
    areas.find((area) => area.id === areaId)?.color ?? AREA_STRIPE_FALLBACK_COLOR;
  if (assignments.length === 1) return colorOf(assignments[0]!.area_id);
  const stops: string[] = [];
  let at = 0;
  for (const assignment of assignments) {
    const color = colorOf(assignment.area_id);
    const end = at + assignment.percentage;
    stops.push(`${color} ${at}%`, `${color} ${end}%`);
    at = end;
  }
  return `linear-gradient(to bottom, ${stops.join(', ')})`;
}
