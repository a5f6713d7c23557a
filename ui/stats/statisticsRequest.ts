import type { CalendarDay } from '../tracking/records';
import type {
  PercentageBase,
  PeriodType,
  StatisticsGroupBy,
  StatisticsQuery,
  StatisticsResult,
} from './records';
import { daysBetween, parseCalendarDay } from './periods/calendar';

export interface StatisticsRequestInput {
  groupBy: StatisticsGroupBy;
  periodType: PeriodType;
  /** Any day inside the period; ignored for custom periods. */
  anchorDate: CalendarDay;
  customStart?: CalendarDay | null;
  customEnd?: CalendarDay | null;
  weekStartDay: number;
  /** Sent only when grouping by area. */
  percentageBase?: PercentageBase;
}

/**
 * The query of a statistics request, or null for a custom period that still lacks a
 * date (nothing may be sent until both are chosen).
 */
export function buildStatisticsQuery(input: StatisticsRequestInput): StatisticsQuery | null {
  const query: StatisticsQuery = { group_by: input.groupBy, period_type: input.periodType };
  if (input.periodType === 'custom') {
    if (!input.customStart || !input.customEnd) return null;
    query.start_date = input.customStart;
    query.end_date = input.customEnd;
  } else {
    query.date = input.anchorDate;
  }
  query.week_start_day = input.weekStartDay;
  if (input.groupBy === 'area' && input.percentageBase) {
    query.percentage_base = input.percentageBase;
  }
  return query;
}

export interface TrackedShare {
  /** Minutes the period could have held so far. */
  referenceMinutes: number;
  /** Percent of the reference that was tracked, or null when the reference is 0. */
  percent: number | null;
}

/**
 * How much of a period was tracked. A period that reaches today or the future is measured
 * against the time elapsed since its first day began; a past one against all of its days.
 */
export function trackedShare(
  result: Pick<StatisticsResult, 'period' | 'total_minutes'>,
  now: Date = new Date(),
): TrackedShare {
  const start = parseCalendarDay(result.period.start);
  const end = parseCalendarDay(result.period.end);
  const reachesToday = daysBetween(now, end) >= 0;
  const referenceMinutes = reachesToday
    ? Math.max(0, Math.floor((now.getTime() - start.getTime()) / 60_000))
    : 1440 * (daysBetween(start, end) + 1);
  return {
    referenceMinutes,
    percent: referenceMinutes > 0 ? (result.total_minutes / referenceMinutes) * 100 : null,
  };
}

/** The share written with one decimal ("25.0"). */
export function formatSharePercent(percent: number): string {
  return percent.toFixed(1);
}
