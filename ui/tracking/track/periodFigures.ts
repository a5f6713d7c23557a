// Week, month and year figures for the track screen: the service's period
// totals, minus the running entry's part today (the timers add that live), and
// the goal summed over the days of the period.
import { addDays } from '../../stats/periods/calendar';
import { periodRange } from '../../stats/periods/periods';
import type { StatisticsResult } from '../../stats/records';
import { goalTargetForDate } from '../goals';
import type { Activity, Goal, TimeEntry } from '../records';
import { localDayStart } from '../secondClock';
import { trackedTimeFromSeconds } from '../trackedTime';
import { entryDayStart } from './liveTime';

export type TrackPeriod = 'day' | 'week' | 'month' | 'year';
export type SummedPeriod = Exclude<TrackPeriod, 'day'>;

/** Minutes per activity id from a statistics answer grouped by activity. */
export function minutesByActivity(result: StatisticsResult | null): Map<number, number> {
  const minutes = new Map<number, number>();
  for (const item of result?.items ?? []) {
    if (typeof item.id === 'number') minutes.set(item.id, item.minutes);
  }
  return minutes;
}

/** A daily goal whose target is the sum of the period's daily targets; null when no day applies. */
export function summedGoal(
  goal: Goal | null,
  period: SummedPeriod,
  today: Date,
  weekStart: number,
): Goal | null {
  if (!goal) return null;
  const range = periodRange(period, today, weekStart);
  let sum = 0;
  let applies = false;
  for (let day = range.start; day <= range.end; day = addDays(day, 1)) {
    const target = goalTargetForDate(goal, day);
    if (target === null) continue;
    applies = true;
    sum += target;
  }
  if (!applies) return null;
  return { goalType: goal.goalType, periodType: 'daily', targetMinutes: sum, customSchedule: null };
}

/** Seconds of the running entry since max(its start today, local midnight) up to `nowMs`. */
export function runningPartToday(
  entry: Pick<TimeEntry, 'start_time' | 'today_start_time'>,
  nowMs: number,
): number {
  const start = Date.parse(entryDayStart(entry));
  if (Number.isNaN(start)) return 0;
  return Math.max(0, Math.floor((nowMs - Math.max(start, localDayStart(nowMs))) / 1000));
}

/** The activities with `todayTrackedTime` and `goal` replaced by the period's figures. */
export function withPeriodFigures(
  activities: readonly Activity[],
  minutes: ReadonlyMap<number, number>,
  period: SummedPeriod,
  running: Pick<TimeEntry, 'activity_id' | 'start_time' | 'today_start_time'> | null,
  nowMs: number,
  weekStart: number,
): Activity[] {
  const today = new Date(nowMs);
  return activities.map((activity) => {
    let seconds = Math.round(60 * (minutes.get(activity.id) ?? 0));
    if (running && running.activity_id === activity.id) {
      seconds = Math.max(0, seconds - runningPartToday(running, nowMs));
    }
    return {
      ...activity,
      todayTrackedTime: trackedTimeFromSeconds(seconds),
      goal: summedGoal(activity.goal, period, today, weekStart),
    };
  });
}
