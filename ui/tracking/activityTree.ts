import type { Activity } from './records';

/** The id of the activity itself and of every activity below it in the tree. */
export function collectDescendants(
  activities: readonly Pick<Activity, 'id' | 'parent_id'>[],
  id: number,
): Set<number> {
  const subtree = new Set<number>([id]);
  let added = true;
  while (added) {
    added = false;
    for (const activity of activities) {
      if (
        activity.parent_id !== null &&
        activity.parent_id !== undefined &&
        subtree.has(activity.parent_id) &&
        !subtree.has(activity.id)
      ) {
        subtree.add(activity.id);
        added = true;
      }
    }
  }
  return subtree;
}
