// Helpers of the goal editor: the days a weekly or monthly schedule can name, their
// display names, the sum of a schedule and the duration texts.
import type { CustomSchedule, GoalPeriodType, GoalType, WeekdayName } from '../records';

/** A goal of one day can be at most a whole day. */
export const MAX_DAY_MINUTES = 1440;

export const LAST_DAY_KEY = 'last';

export const WEEKDAYS: readonly WeekdayName[] = [
  'monday',
  'tuesday',
  'wednesday',
  'thursday',
  'friday',
  'saturday',
  'sunday',
];

export const GOAL_TYPES: readonly { value: GoalType; label: string }[] = [
  { value: 'minimum', label: 'Minimum' },
  { value: 'maximum', label: 'Maximum' },
  { value: 'exact', label: 'Exact' },
];

export const PERIOD_STRATEGIES: readonly { value: GoalPeriodType; label: string }[] = [
  { value: 'daily', label: 'Daily' },
  { value: 'workday', label: 'Workday (Mon-Fri)' },
  { value: 'weekend', label: 'Weekend (Sat-Sun)' },
  { value: 'weekly', label: 'Weekly' },
  { value: 'monthly', label: 'Monthly' },
];

export function capitalise(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

export function clampDayMinutes(minutes: number): number {
  return Math.min(MAX_DAY_MINUTES, Math.max(0, Math.round(minutes)));
}

/** The empty schedule a period strategy starts with: weekly and monthly have one, others none. */
export function scheduleForPeriod(periodType: GoalPeriodType): CustomSchedule | null {
  if (periodType === 'weekly') return { type: 'weekly', schedule: {} };
  if (periodType === 'monthly') return { type: 'monthly', schedule: {} };
  return null;
}

/** The schedule's keys in the order they are shown and checked. */
export function scheduleKeys(schedule: CustomSchedule): string[] {
  const keys = Object.keys(schedule.schedule);
  if (schedule.type === 'weekly') return keys; // in the order the days were ticked
  const days = keys.filter((key) => key !== LAST_DAY_KEY).sort((a, b) => Number(a) - Number(b));
  return keys.includes(LAST_DAY_KEY) ? [...days, LAST_DAY_KEY] : days;
}

/** Ticks a day with no time yet, or clears it. */
export function toggleScheduleKey(schedule: CustomSchedule, key: string): CustomSchedule {
  const entries = { ...schedule.schedule } as Record<string, number>;
  if (key in entries) delete entries[key];
  else entries[key] = 0;
  return { type: schedule.type, schedule: entries } as CustomSchedule;
}

export function setScheduleMinutes(
  schedule: CustomSchedule,
  key: string,
  minutes: number,
): CustomSchedule {
  return {
    type: schedule.type,
    schedule: { ...schedule.schedule, [key]: clampDayMinutes(minutes) },
  } as CustomSchedule;
}

export function scheduleTotal(schedule: CustomSchedule | null | undefined): number {
  if (!schedule) return 0;
  return Object.values(schedule.schedule).reduce<number>((sum, value) => sum + (value ?? 0), 0);
}

/** "<h>h <m>m" always, as in the schedule headers. */
export function hoursAndMinutes(minutes: number): string {
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

/** "<h>h <m>m", or "<m>m" below an hour. */
export function shortTotal(minutes: number): string {
  return minutes >= 60 ? hoursAndMinutes(minutes) : `${minutes}m`;
}

/** The name a schedule key goes by in messages. */
export function scheduleKeyName(schedule: CustomSchedule, key: string): string {
  if (schedule.type === 'weekly') return capitalise(key);
  return key === LAST_DAY_KEY ? 'Last day' : `Day ${key}`;
}

/** Days 29 to 31 need the fallback note. */
export function namesShortMonthDays(schedule: CustomSchedule): boolean {
  return ['29', '30', '31'].some((key) => key in schedule.schedule);
}
