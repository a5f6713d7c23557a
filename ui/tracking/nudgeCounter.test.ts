import { beforeEach, describe, expect, it } from 'vitest';
import { incrementNudgeTrackingCount, readNudgeTrackingCount } from './nudgeCounter';

beforeEach(() => localStorage.clear());

describe('pomodoro nudge count', () => {
  it.each([
    [null, 1],
    ['4', 5],
    ['not a number', 1],
    ['-3', 1],
  ])('stored %j becomes %i', (stored, expected) => {
    if (stored !== null) localStorage.setItem('pomodoroNudge.trackingCount.7', stored);
    incrementNudgeTrackingCount(7);
    expect(localStorage.getItem('pomodoroNudge.trackingCount.7')).toBe(String(expected));
    expect(readNudgeTrackingCount(7)).toBe(expected);
  });

  it('counts per user and drops the unscoped count', () => {
    localStorage.setItem('pomodoroNudge.trackingCount', '12');
    incrementNudgeTrackingCount(7);
    incrementNudgeTrackingCount(9);
    incrementNudgeTrackingCount(9);
    expect(localStorage.getItem('pomodoroNudge.trackingCount')).toBeNull();
    expect([readNudgeTrackingCount(7), readNudgeTrackingCount(9)]).toEqual([1, 2]);
  });
});
