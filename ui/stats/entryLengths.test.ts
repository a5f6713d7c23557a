import { describe, expect, it } from 'vitest';
import { entryLengthSeconds, groupEntriesByActivity } from './entryLengths';

const now = Date.parse('2024-06-10T12:00:00.000Z');
const base = {
  start_time: '2024-06-10T10:00:00.000Z',
  end_time: null,
  today_start_time: null,
  duration: null,
  is_active: false,
};

describe('entryLengthSeconds', () => {
  it.each([
    ['a running entry counts to now', { is_active: true }, 7200],
    ['an ended entry', { end_time: '2024-06-10T10:30:15.900Z' }, 1815],
    [
      'clipped to the day by its today start',
      {
        start_time: '2024-06-09T23:00:00.000Z',
        today_start_time: '2024-06-10T00:00:00.000Z',
        end_time: '2024-06-10T01:00:00.000Z',
      },
      3600,
    ],
    ['only a duration', { duration: 1.5 }, 90],
    ['neither end nor duration', {}, 0],
    ['an end before the start', { end_time: '2024-06-10T09:00:00.000Z' }, 0],
    [
      'a start ahead of now while running',
      { is_active: true, start_time: '2024-06-10T12:00:05.000Z' },
      0,
    ],
  ])('%s', (_name, fields, expected) => {
    expect(entryLengthSeconds({ ...base, ...fields }, now)).toBe(expected);
  });
});

describe('groupEntriesByActivity', () => {
  const entry = (activity_id: number, minutes: number, extra: object = {}) => ({
    ...base,
    activity_id,
    activity_name: `Activity ${activity_id}`,
    activity_icon: null,
    activity_icon_color: null,
    duration: minutes,
    ...extra,
  });

  it('sums entries per activity, largest first, and notes running ones', () => {
    const groups = groupEntriesByActivity(
      [
        entry(1, 10, { activity_icon_color: '#ff0000' }),
        entry(2, 30),
        entry(1, 5, { activity_name: 'Renamed later' }),
        entry(1, 0, { is_active: true, start_time: '2024-06-10T11:50:00.000Z' }),
      ],
      now,
    );
    expect(groups).toEqual(
      [
        {
          activityId: 1,
          name: 'Activity 1',
          icon: null,
          iconColor: '#ff0000',
          totalSeconds: 1500,
          entryCount: 3,
          isRunning: true,
        },
        {
          activityId: 2,
          name: 'Activity 2',
          icon: null,
          iconColor: '#6b7280',
          totalSeconds: 1800,
          entryCount: 1,
          isRunning: false,
        },
      ].sort((a, b) => b.totalSeconds - a.totalSeconds),
    );
  });
});
