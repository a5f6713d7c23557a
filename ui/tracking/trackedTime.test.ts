import { describe, expect, it } from 'vitest';
import { addSecondsToTrackedTime, finishedEntrySecondsToday } from './trackedTime';

describe('addSecondsToTrackedTime', () => {
  it.each([
    ['carries into minutes and hours', { hours: 0, minutes: 59, seconds: 30 }, 45, [1, 0, 15]],
    ['adds to nothing', undefined, 3725, [1, 2, 5]],
    ['removes time', { hours: 1, minutes: 0, seconds: 0 }, -1, [0, 59, 59]],
    ['never drops below zero', { hours: 0, minutes: 2, seconds: 0 }, -500, [0, 0, 0]],
  ])('%s', (_name, time, added, [hours, minutes, seconds]) => {
    expect(addSecondsToTrackedTime(time, added)).toEqual({ hours, minutes, seconds });
  });
});

describe('finishedEntrySecondsToday', () => {
  const midnight = new Date(2024, 5, 10).getTime();
  const at = (h: number, m = 0, day = 10) => new Date(2024, 5, day, h, m).toISOString();

  it.each([
    ['an entry from yesterday 23:00 to 01:00 counts from midnight', at(23, 0, 9), at(1), 3600],
    ['an entry inside today counts whole', at(9), at(9, 30), 1800],
    ['an entry that ended before today counts 0', at(20, 0, 9), at(21, 0, 9), 0],
  ])('%s', (_name, start_time, end_time, expected) => {
    expect(finishedEntrySecondsToday({ start_time, end_time, activity_id: 1 }, midnight)).toBe(
      expected,
    );
  });

  it('a running entry has no finished part', () => {
    expect(
      finishedEntrySecondsToday({ start_time: at(9), end_time: null, activity_id: 1 }, midnight),
    ).toBeNull();
  });
});
