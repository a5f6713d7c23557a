import type { CalendarDay } from '../../tracking/records';
import type { PeriodType } from '../records';
import {
  addDays,
  addMonths,
  endOfDay,
  formatCalendarDay,
  parseCalendarDay,
  sameDay,
  startOfDay,
} from './calendar';

export type SteppedPeriodType = Exclude<PeriodType, 'custom'>;

export const PERIOD_LABELS: Record<PeriodType, string> = {
  day: 'Day',
  week: 'Week',
  month: 'Month',
  quarter: 'Quarter',
  year: 'Year',
  custom: 'Custom',
};

/** Label of the jump-to-now button; custom periods have none. */
export const JUMP_TO_NOW_LABELS: Record<PeriodType, string> = {
  day: 'Today',
  week: 'This week',
  month: 'This month',
  quarter: 'This quarter',
  year: 'This year',
  custom: '',
};

export const DEFAULT_PERIOD_TYPES: readonly PeriodType[] = ['day', 'week', 'month', 'year'];

export function isPeriodType(value: unknown): value is PeriodType {
  return typeof value === 'string' && Object.hasOwn(PERIOD_LABELS, value);
}

/** Local range of a period, both ends included: start at 00:00, end at 23:59:59.999. */
export interface PeriodRange {
  start: Date;
  end: Date;
}

/** First day of the week containing `date` for weeks that begin on `weekStart` (0 = Sunday). */
export function startOfWeek(date: Date, weekStart: number): Date {
  const back = (date.getDay() - weekStart + 7) % 7;
  return addDays(startOfDay(date), -back);
}

/** Quarter number 1 to 4 of a date. */
export function quarterOf(date: Date): number {
  return Math.floor(date.getMonth() / 3) + 1;
}

function range(start: Date, lastDay: Date): PeriodRange {
  return { start: startOfDay(start), end: endOfDay(lastDay) };
}

/** The range of the period of `type` that contains the anchor day. */
export function periodRange(
  type: SteppedPeriodType,
  anchor: CalendarDay | Date,
  weekStart: number,
): PeriodRange {
  const date = typeof anchor === 'string' ? parseCalendarDay(anchor) : startOfDay(anchor);
  const year = date.getFullYear();
  const month = date.getMonth();
  switch (type) {
    case 'day':
      return range(date, date);
    case 'week': {
      const first = startOfWeek(date, weekStart);
      return range(first, addDays(first, 6));
    }
    case 'month':
      return range(new Date(year, month, 1), new Date(year, month + 1, 0));
    case 'quarter': {
      const firstMonth = month - (month % 3);
      return range(new Date(year, firstMonth, 1), new Date(year, firstMonth + 3, 0));
    }
    case 'year':
      return range(new Date(year, 0, 1), new Date(year, 11, 31));
  }
}

/** The range of a custom period from its first to its last day, both included. */
export function customRange(startDay: CalendarDay, endDay: CalendarDay): PeriodRange {
  return range(parseCalendarDay(startDay), parseCalendarDay(endDay));
}

/**
 * The anchor one period earlier (-1) or later (+1). Months, quarters and years keep the day
 * of the month, falling back to the last day of a shorter month.
 */
export function stepPeriod(
  type: SteppedPeriodType,
  anchor: CalendarDay,
  direction: -1 | 1,
): CalendarDay {
  const date = parseCalendarDay(anchor);
  switch (type) {
    case 'day':
      return formatCalendarDay(addDays(date, direction));
    case 'week':
      return formatCalendarDay(addDays(date, 7 * direction));
    case 'month':
      return formatCalendarDay(addMonths(date, direction));
    case 'quarter':
      return formatCalendarDay(addMonths(date, 3 * direction));
    case 'year':
      return formatCalendarDay(addMonths(date, 12 * direction));
  }
}

/** Whether the period of `type` anchored at `anchor` contains `today`; a custom period never is. */
export function isCurrentPeriod(
  type: PeriodType,
  anchor: CalendarDay,
  weekStart: number,
  today: Date = new Date(),
): boolean {
  if (type === 'custom') return false;
  const date = parseCalendarDay(anchor);
  switch (type) {
    case 'day':
      return sameDay(date, today);
    case 'week':
      return sameDay(startOfWeek(date, weekStart), startOfWeek(today, weekStart));
    case 'month':
      return date.getFullYear() === today.getFullYear() && date.getMonth() === today.getMonth();
    case 'quarter':
      return date.getFullYear() === today.getFullYear() && quarterOf(date) === quarterOf(today);
    case 'year':
      return date.getFullYear() === today.getFullYear();
  }
}

/**
 * Week of the year with weeks starting on Sunday, week 1 being the one that holds
 * 1 January, whatever the user's first day of the week.
 */
export function weekNumber(anchor: CalendarDay | Date): number {
  const date = typeof anchor === 'string' ? parseCalendarDay(anchor) : startOfDay(anchor);
  const firstOfYear = new Date(date.getFullYear(), 0, 1);
  const dayOfYear = Math.round(
    (Date.UTC(date.getFullYear(), date.getMonth(), date.getDate()) -
      Date.UTC(date.getFullYear(), 0, 1)) /
      86_400_000,
  );
  return Math.floor((dayOfYear + firstOfYear.getDay()) / 7) + 1;
}

/**
 * The days of a month (0-based `month`) grouped into weeks: a new group starts on every
 * day whose weekday is `weekStart`, so the first and last groups may be shorter.
 */
export function monthWeeks(year: number, month: number, weekStart: number): Date[][] {
  const weeks: Date[][] = [];
  for (
    let day = new Date(year, month, 1);
    day.getMonth() === ((month % 12) + 12) % 12;
    day = addDays(day, 1)
  ) {
    const current = weeks.at(-1);
    if (!current || day.getDay() === weekStart) weeks.push([day]);
    else current.push(day);
  }
  return weeks;
}
