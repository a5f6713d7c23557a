import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatCalendarDay, parseCalendarDay } from './calendar';
import {
  isCurrentPeriod,
  monthWeeks,
  periodRange,
  quarterOf,
  stepPeriod,
  weekNumber,
  type SteppedPeriodType,
} from './periods';
import { weekStartDay } from './weekStart';

const day = (d: Date) => formatCalendarDay(d);

describe('periodRange', () => {
  it.each<[string, SteppedPeriodType, string, number, string, string]>([
    ['week from Monday holding Sunday 9 June', 'week', '2024-06-09', 1, '2024-06-03', '2024-06-09'],
    ['week from Sunday holding Sunday 9 June', 'week', '2024-06-09', 0, '2024-06-09', '2024-06-15'],
    [
      'week from Monday holding Monday 10 June',
      'week',
      '2024-06-10',
      1,
      '2024-06-10',
      '2024-06-16',
    ],
    ['week from Saturday', 'week', '2024-06-14', 6, '2024-06-08', '2024-06-14'],
    ['week across New Year', 'week', '2025-01-01', 1, '2024-12-30', '2025-01-05'],
    ['week holding a clock change', 'week', '2024-03-31', 1, '2024-03-25', '2024-03-31'],
    ['day', 'day', '2024-06-09', 1, '2024-06-09', '2024-06-09'],
    ['leap February', 'month', '2024-02-10', 1, '2024-02-01', '2024-02-29'],
    ['quarter of 15 August', 'quarter', '2024-08-15', 1, '2024-07-01', '2024-09-30'],
    ['quarter of 1 January', 'quarter', '2024-01-01', 1, '2024-01-01', '2024-03-31'],
    ['quarter of 31 December', 'quarter', '2024-12-31', 1, '2024-10-01', '2024-12-31'],
    ['year', 'year', '2024-06-09', 1, '2024-01-01', '2024-12-31'],
  ])('%s', (_name, type, anchor, weekStart, first, last) => {
    const { start, end } = periodRange(type, anchor, weekStart);
    expect([day(start), day(end)]).toEqual([first, last]);
    expect([start.getHours(), start.getMinutes(), start.getMilliseconds()]).toEqual([0, 0, 0]);
    expect([end.getHours(), end.getMinutes(), end.getSeconds(), end.getMilliseconds()]).toEqual([
      23, 59, 59, 999,
    ]);
  });

  it('numbers quarters from 1', () => {
    expect([0, 2, 3, 7, 11].map((m) => quarterOf(new Date(2024, m, 15)))).toEqual([1, 1, 2, 3, 4]);
  });
});

describe('stepPeriod', () => {
  it.each<[string, SteppedPeriodType, string, -1 | 1, string]>([
    ['31 January plus a month in a leap year', 'month', '2024-01-31', 1, '2024-02-29'],
    ['29 February plus a month', 'month', '2024-02-29', 1, '2024-03-29'],
    ['31 March minus a month', 'month', '2024-03-31', -1, '2024-02-29'],
    ['31 January plus a month in a common year', 'month', '2023-01-31', 1, '2023-02-28'],
    ['December plus a month', 'month', '2024-12-15', 1, '2025-01-15'],
    ['a quarter forward from 30 November', 'quarter', '2024-11-30', 1, '2025-02-28'],
    ['a quarter back from 31 May', 'quarter', '2024-05-31', -1, '2024-02-29'],
    ['a year forward from 29 February', 'year', '2024-02-29', 1, '2025-02-28'],
    ['a day across New Year', 'day', '2024-12-31', 1, '2025-01-01'],
    ['a week back across a month', 'week', '2024-06-03', -1, '2024-05-27'],
    // Clock changes in Europe (31 March) and North America (10 March) 2024.
    ['a day across a clock change', 'day', '2024-03-31', 1, '2024-04-01'],
    ['a week across a clock change', 'week', '2024-03-07', 1, '2024-03-14'],
    ['a week back across a clock change', 'week', '2024-04-02', -1, '2024-03-26'],
  ])('%s', (_name, type, anchor, direction, expected) => {
    expect(stepPeriod(type, anchor, direction)).toBe(expected);
  });

  it('walks month by month from 31 January without drifting back to 31', () => {
    let anchor = '2024-01-31';
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) seen.push((anchor = stepPeriod('month', anchor, 1)));
    expect(seen).toEqual(['2024-02-29', '2024-03-29', '2024-04-29']);
  });
});

describe('isCurrentPeriod', () => {
  const today = new Date(2024, 5, 12, 15, 30); // Wednesday 12 June 2024
  it.each<[string, Parameters<typeof isCurrentPeriod>[0], string, number, boolean]>([
    ['today', 'day', '2024-06-12', 1, true],
    ['yesterday', 'day', '2024-06-11', 1, false],
    ['this Monday-week', 'week', '2024-06-10', 1, true],
    ['the Sunday before, weeks from Monday', 'week', '2024-06-09', 1, false],
    ['the Sunday before, weeks from Sunday', 'week', '2024-06-09', 0, true],
    ['the same month a year ago', 'month', '2023-06-12', 1, false],
    ['this month', 'month', '2024-06-30', 1, true],
    ['this quarter', 'quarter', '2024-04-01', 1, true],
    ['the quarter before', 'quarter', '2024-03-31', 1, false],
    ['this year', 'year', '2024-01-01', 1, true],
    ['custom is never current', 'custom', '2024-06-12', 1, false],
  ])('%s', (_name, type, anchor, weekStart, expected) => {
    expect(isCurrentPeriod(type, anchor, weekStart, today)).toBe(expected);
  });
});

describe('weekNumber', () => {
  it.each([
    ['1 January', '2024-01-01', 1],
    ['the Saturday of that week', '2024-01-06', 1],
    ['the next Sunday', '2024-01-07', 2],
    ['1 January on a Sunday', '2023-01-01', 1],
    ['31 December of that year', '2023-12-31', 53],
  ])('%s', (_name, anchor, expected) => {
    expect(weekNumber(anchor)).toBe(expected);
  });
});

describe('monthWeeks', () => {
  it.each([
    ['from Monday', 1, [2, 7, 7, 7, 7]],
    ['from Sunday', 0, [1, 7, 7, 7, 7, 1]],
  ])('groups June 2024 %s', (_name, weekStart, lengths) => {
    const weeks = monthWeeks(2024, 5, weekStart);
    expect(weeks.map((w) => w.length)).toEqual(lengths);
    expect(weeks.slice(1).every((w) => w[0]!.getDay() === weekStart)).toBe(true);
  });
});

describe('parseCalendarDay', () => {
  it.each(['2024-02-30', '2024-6-1', '', 'yesterday'])('refuses "%s"', (text) => {
    expect(() => parseCalendarDay(text)).toThrow(RangeError);
  });
});

describe('weekStartDay', () => {
  afterEach(() => {
    delete (Intl.Locale.prototype as { getWeekInfo?: unknown }).getWeekInfo;
  });

  it.each([
    ['en-US', 0],
    ['de-DE', 1],
    ['ar-EG', 6],
    ['not a locale!', 1],
  ])('%s starts its week on %d', (locale, expected) => {
    expect(weekStartDay(locale)).toBe(expected);
  });

  it.each([
    ['Sunday as 7', () => ({ firstDay: 7 }), 0],
    ['no week information', () => ({}), 1],
    [
      'a failing query',
      () => {
        throw new Error('unsupported');
      },
      1,
    ],
  ])('reads the newer week-information method: %s', (_name, getWeekInfo, expected) => {
    (Intl.Locale.prototype as { getWeekInfo?: unknown }).getWeekInfo = vi.fn(getWeekInfo);
    expect(weekStartDay('de-DE')).toBe(expected);
  });
});
