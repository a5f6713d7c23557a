import { describe, expect, it } from 'vitest';
import { buildStatisticsQuery, formatSharePercent, trackedShare } from './statisticsRequest';

describe('buildStatisticsQuery', () => {
  const base = { anchorDate: '2024-06-09', weekStartDay: 1 } as const;
  it.each([
    [
      'activities of a week',
      { ...base, groupBy: 'activity', periodType: 'week', percentageBase: 'all_time' },
      { group_by: 'activity', period_type: 'week', date: '2024-06-09', week_start_day: 1 },
    ],
    [
      'areas with their percentage base',
      { ...base, groupBy: 'area', periodType: 'month', percentageBase: 'assigned_only' },
      {
        group_by: 'area',
        period_type: 'month',
        date: '2024-06-09',
        week_start_day: 1,
        percentage_base: 'assigned_only',
      },
    ],
    [
      'a custom period sends its two dates instead of the anchor',
      {
        ...base,
        groupBy: 'activity',
        periodType: 'custom',
        customStart: '2024-05-01',
        customEnd: '2024-05-20',
      },
      {
        group_by: 'activity',
        period_type: 'custom',
        start_date: '2024-05-01',
        end_date: '2024-05-20',
        week_start_day: 1,
      },
    ],
    [
      'a custom period without its end sends nothing',
      { ...base, groupBy: 'activity', periodType: 'custom', customStart: '2024-05-01' },
      null,
    ],
  ] as const)('%s', (_name, input, expected) => {
    expect(buildStatisticsQuery(input)).toEqual(expected);
  });
});

describe('trackedShare', () => {
  it.each([
    ['today at 06:00 with 90 minutes', '2024-06-12', '2024-06-12', 90, 360, '25.0'],
    ['a past full week', '2024-06-03', '2024-06-09', 1008, 10080, '10.0'],
    ['a past 30-day month', '2024-05-01', '2024-05-30', 4320, 43200, '10.0'],
    ['the current month counts up to now', '2024-06-01', '2024-06-30', 0, 11 * 1440 + 360, '0.0'],
    ['a period that has not begun', '2024-06-13', '2024-06-20', 0, 0, null],
  ])('%s', (_name, start, end, total, reference, share) => {
    const now = new Date(2024, 5, 12, 6, 0);
    const result = trackedShare({ period: { start, end }, total_minutes: total }, now);
    expect(result.referenceMinutes).toBe(reference);
    expect(result.percent === null ? null : formatSharePercent(result.percent)).toBe(share);
  });
});
