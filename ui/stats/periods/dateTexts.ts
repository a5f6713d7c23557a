// Date texts in the interface's locale. Formatters are cached per locale and option set
// because lists format hundreds of dates per render.
import type { CalendarDay } from '../../tracking/records';
import type { PeriodType } from '../records';
import { parseCalendarDay, sameDay } from './calendar';
import { periodRange, quarterOf } from './periods';
import { interfaceLocale } from './weekStart';

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string | undefined, options: Intl.DateTimeFormatOptions) {
  const resolved = locale ?? interfaceLocale();
  const key = resolved + JSON.stringify(options);
  let cached = formatters.get(key);
  if (!cached) {
    cached = new Intl.DateTimeFormat(resolved, options);
    formatters.set(key, cached);
  }
  return cached;
}

const format = (date: Date, options: Intl.DateTimeFormatOptions, locale?: string) =>
  formatter(locale, options).format(date);

/** Hour and two-digit minute, optionally with seconds ("9:05 AM", "09:05:07"). */
export function formatTimeOfDay(date: Date, withSeconds = false, locale?: string): string {
  return format(
    date,
    withSeconds
      ? { hour: 'numeric', minute: '2-digit', second: '2-digit' }
      : { hour: 'numeric', minute: '2-digit' },
    locale,
  );
}

/** Day, long month and year ("June 9, 2024"). */
export function formatLongDate(date: Date, locale?: string): string {
  return format(date, { day: 'numeric', month: 'long', year: 'numeric' }, locale);
}

export function formatWeekday(
  date: Date,
  width: 'long' | 'short' = 'long',
  locale?: string,
): string {
  return format(date, { weekday: width }, locale);
}

/** Long month name and year ("June 2024"). */
export function formatMonthYear(date: Date, locale?: string): string {
  return format(date, { month: 'long', year: 'numeric' }, locale);
}

/** Short month and day ("Jun 9"). */
export function formatShortMonthDay(date: Date, locale?: string): string {
  return format(date, { month: 'short', day: 'numeric' }, locale);
}

/** Short weekday, short month and day ("Sun, Jun 9"). */
export function formatShortWeekdayMonthDay(date: Date, locale?: string): string {
  return format(date, { weekday: 'short', month: 'short', day: 'numeric' }, locale);
}

/** Short weekday and day ("Sun 9"). */
export function formatShortWeekdayDay(date: Date, locale?: string): string {
  return format(date, { weekday: 'short', day: 'numeric' }, locale);
}

export function formatYear(date: Date, locale?: string): string {
  return format(date, { year: 'numeric' }, locale);
}

/** Day, short month and year ("9 Jun 2024" or "Jun 9, 2024" by locale). */
export function formatShortDate(date: Date, locale?: string): string {
  return format(date, { day: 'numeric', month: 'short', year: 'numeric' }, locale);
}

/** Two days as short month and day, as a locale range text or joined by " – ". */
export function formatDayRange(first: Date, last: Date, locale?: string): string {
  return dayRange(first, last, locale).text;
}

function dayRange(first: Date, last: Date, locale?: string): { text: string; byLocale: boolean } {
  const rangeFormatter = formatter(locale, { month: 'short', day: 'numeric' });
  if (typeof rangeFormatter.formatRange === 'function') {
    try {
      return { text: rangeFormatter.formatRange(first, last), byLocale: true };
    } catch {
      // Fall back to joining the two dates below.
    }
  }
  return {
    text: `${rangeFormatter.format(first)} – ${rangeFormatter.format(last)}`,
    byLocale: false,
  };
}

/** The navigator's label: a small upper line (day periods only) and the main text. */
export interface PeriodLabel {
  caption?: string;
  text: string;
}

export function periodLabel(
  type: Exclude<PeriodType, 'custom'>,
  anchor: CalendarDay,
  weekStart: number,
  options: { today?: Date; locale?: string } = {},
): PeriodLabel {
  const { today = new Date(), locale } = options;
  const date = parseCalendarDay(anchor);
  switch (type) {
    case 'day':
      return {
        caption: sameDay(date, today) ? 'Today' : formatWeekday(date, 'short', locale),
        text: `${formatShortMonthDay(date, locale)}, ${formatYear(date, locale)}`,
      };
    case 'week': {
      const { start, end } = periodRange('week', date, weekStart);
      const range = dayRange(start, end, locale);
      // A locale range across New Year already names both years; a second year would repeat one.
      if (range.byLocale && start.getFullYear() !== end.getFullYear()) return { text: range.text };
      return { text: `${range.text}, ${formatYear(end, locale)}` };
    }
    case 'month':
      return { text: formatMonthYear(date, locale) };
    case 'quarter': {
      const { start, end } = periodRange('quarter', date, weekStart);
      const month = (d: Date) => format(d, { month: 'short' }, locale);
      return {
        text: `Q${quarterOf(date)} ${month(start)} – ${month(end)}, ${formatYear(date, locale)}`,
      };
    }
    case 'year':
      return { text: formatYear(date, locale) };
  }
}
