import type { ColorHex, IconReference, TimeEntry } from '../tracking/records';

export const NO_ICON_COLOR: ColorHex = '#6b7280';

type LengthEntry = Pick<
  TimeEntry,
  'start_time' | 'end_time' | 'today_start_time' | 'duration' | 'is_active'
>;

/**
 * Whole seconds an entry covers within the day it was asked for. `nowMs` comes from the
 * shared second clock so that running entries tick with every other timer.
 */
export function entryLengthSeconds(entry: LengthEntry, nowMs: number): number {
  const start = Date.parse(entry.today_start_time || entry.start_time);
  let seconds: number;
  if (entry.is_active) seconds = (nowMs - start) / 1000;
  else if (entry.end_time) seconds = (Date.parse(entry.end_time) - start) / 1000;
  else seconds = (entry.duration ?? 0) * 60;
  return Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
}

export interface ActivityEntryGroup {
  activityId: number;
  name: string;
  icon: IconReference;
  iconColor: ColorHex;
  totalSeconds: number;
  entryCount: number;
  isRunning: boolean;
}

/** Entries gathered per activity, named after the first entry met, largest total first. */
export function groupEntriesByActivity(
  entries: readonly (LengthEntry &
    Pick<TimeEntry, 'activity_id' | 'activity_name' | 'activity_icon' | 'activity_icon_color'>)[],
  nowMs: number,
): ActivityEntryGroup[] {
  const groups = new Map<number, ActivityEntryGroup>();
  for (const entry of entries) {
    let group = groups.get(entry.activity_id);
    if (!group) {
      group = {
        activityId: entry.activity_id,
        name: entry.activity_name,
        icon: entry.activity_icon,
        iconColor: entry.activity_icon_color || NO_ICON_COLOR,
        totalSeconds: 0,
        entryCount: 0,
        isRunning: false,
      };
      groups.set(entry.activity_id, group);
    }
    group.totalSeconds += entryLengthSeconds(entry, nowMs);
    group.entryCount += 1;
    group.isRunning ||= entry.is_active;
  }
  return [...groups.values()].sort((a, b) => b.totalSeconds - a.totalSeconds);
}
