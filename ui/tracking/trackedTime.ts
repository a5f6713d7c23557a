import type { TimeEntry, TrackedTime } from './records';

export const ZERO_TRACKED_TIME: TrackedTime = { hours: 0, minutes: 0, seconds: 0 };

export function trackedTimeToSeconds(time: TrackedTime | null | undefined): number {
  if (!time) return 0;
  return 3600 * time.hours + 60 * time.minutes + time.seconds;
}

export function trackedTimeFromSeconds(totalSeconds: number): TrackedTime {
  const total = Math.max(0, Math.floor(totalSeconds));
  return {
    hours: Math.floor(total / 3600),
    minutes: Math.floor((total % 3600) / 60),
    seconds: total % 60,
  };
}

/** Adds (or, when negative, removes) seconds and renormalises; never goes below zero. */
export function addSecondsToTrackedTime(
  time: TrackedTime | null | undefined,
  addedSeconds: number,
): TrackedTime {
  return trackedTimeFromSeconds(trackedTimeToSeconds(time) + addedSeconds);
}

/**
 * Whole seconds of a finished entry that fall on the day starting at `dayStartMs`
 * (local midnight), or null when the entry has not ended or names no activity.
 */
export function finishedEntrySecondsToday(
  entry: Pick<TimeEntry, 'start_time' | 'end_time' | 'activity_id'>,
  dayStartMs: number,
): number | null {
  if (!entry.end_time || entry.activity_id === null || entry.activity_id === undefined) {
    return null;
  }
  const start = Date.parse(entry.start_time);
  const end = Date.parse(entry.end_time);
  if (Number.isNaN(start) || Number.isNaN(end)) return null;
  return Math.max(0, Math.floor((end - Math.max(start, dayStartMs)) / 1000));
}
