import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatDayRange, formatTimeOfDay, periodLabel } from './dateTexts';

const locale = 'en-US';
const thin = '\u2009';

describe('periodLabel', () => {
  const today = new Date(2024, 5, 9, 10);
  it.each<[string, Parameters<typeof periodLabel>[0], string, number, object]>([
    ['today', 'day', '2024-06-09', 1, { caption: 'Today', text: 'Jun 9, 2024' }],
    ['another day', 'day', '2024-06-07', 1, { caption: 'Fri', text: 'Jun 7, 2024' }],
    ['a week', 'week', '2024-06-09', 1, { text: `Jun 3${thin}–${thin}9, 2024` }],
    ['a week across months', 'week', '2024-06-30', 0, { text: `Jun 30${thin}–${thin}Jul 6, 2024` }],
    [
      'a week across New Year',
      'week',
      '2025-01-01',
      1,
      { text: `Dec 30, 2024${thin}–${thin}Jan 5, 2025` },
    ],
    ['a month', 'month', '2024-06-09', 1, { text: 'June 2024' }],
    ['a quarter', 'quarter', '2024-08-15', 1, { text: 'Q3 Jul – Sep, 2024' }],
    ['a year', 'year', '2024-06-09', 1, { text: '2024' }],
  ])('%s', (_name, type, anchor, weekStart, expected) => {
    expect(periodLabel(type, anchor, weekStart, { today, locale })).toEqual(expected);
  });
});

describe('formatDayRange', () => {
  afterEach(() => vi.restoreAllMocks());

  it('joins the two dates with a dash when the locale cannot format ranges', () => {
    vi.spyOn(Intl.DateTimeFormat.prototype, 'formatRange').mockImplementation(() => {
      throw new TypeError('not supported');
    });
    expect(formatDayRange(new Date(2024, 5, 3), new Date(2024, 5, 9), locale)).toBe(
      'Jun 3 – Jun 9',
    );
  });
});

describe('formatTimeOfDay', () => {
  it.each([
    [false, '9:05 AM'],
    [true, '9:05:07 AM'],
  ])('with seconds %s', (withSeconds, expected) => {
    expect(formatTimeOfDay(new Date(2024, 5, 9, 9, 5, 7), withSeconds, locale)).toBe(expected);
  });
});
