import { describe, expect, it } from 'vitest';
import { evaluateGoal, goalTargetForDate } from './goals';
import type { Goal } from './records';

const simple = (periodType: Goal['periodType'], targetMinutes = 60): Goal => ({
  goalType: 'minimum',
  periodType,
  targetMinutes,
  customSchedule: null,
});

const weekly: Goal = {
  goalType: 'maximum',
  periodType: 'weekly',
  targetMinutes: 150,
  customSchedule: { type: 'weekly', schedule: { monday: 90, tuesday: 0, friday: 60 } },
};

const monthly = (schedule: Record<string, number>): Goal => ({
  goalType: 'exact',
  periodType: 'monthly',
  targetMinutes: 0,
  customSchedule: { type: 'monthly', schedule },
});

describe('goalTargetForDate', () => {
  // 2024-06-10 is a Monday, 2024-06-15 a Saturday, 2024-06-16 a Sunday.
  it.each([
    ['no goal', null, '2024-06-10', null],
    ['daily on a weekend', simple('daily', 45), '2024-06-15', 45],
    ['daily target of zero still applies', simple('daily', 0), '2024-06-10', 0],
    ['workday on Monday', simple('workday'), '2024-06-10', 60],
    ['workday on Saturday', simple('workday'), '2024-06-15', null],
    ['weekend on Sunday', simple('weekend'), '2024-06-16', 60],
    ['weekend on Monday', simple('weekend'), '2024-06-10', null],
    ['weekly scheduled day', weekly, '2024-06-10', 90],
    ['weekly day stored as 0', weekly, '2024-06-11', 0],
    ['weekly day missing from schedule', weekly, '2024-06-12', 0],
    ['weekly without a schedule', { ...weekly, customSchedule: null }, '2024-06-10', null],
    [
      'weekly with a monthly schedule',
      { ...weekly, customSchedule: { type: 'monthly', schedule: { '10': 5 } } } as Goal,
      '2024-06-10',
      null,
    ],
    ['monthly own day', monthly({ '15': 30 }), '2024-06-15', 30],
    ['monthly "last" on the last day', monthly({ last: 20 }), '2024-06-30', 20],
    ['monthly "last" before the last day', monthly({ last: 20 }), '2024-06-29', 0],
    ['monthly own value beats "last"', monthly({ '30': 10, last: 20 }), '2024-06-30', 10],
    ['monthly 31 falls back to 30 April', monthly({ '31': 25 }), '2024-04-30', 25],
    ['monthly 31 not on 29 April', monthly({ '31': 25 }), '2024-04-29', 0],
    ['monthly 30 falls back to 29 February', monthly({ '30': 7, '31': 9 }), '2024-02-29', 7],
    ['monthly 29 falls back to 28 February', monthly({ '29': 4 }), '2023-02-28', 4],
    ['monthly "last" beats the fallback', monthly({ '31': 25, last: 3 }), '2024-04-30', 3],
    ['monthly without a schedule', { ...monthly({}), customSchedule: null }, '2024-06-10', null],
    [
      'unknown period type',
      { ...simple('daily'), periodType: 'yearly' } as never,
      '2024-06-10',
      null,
    ],
  ])('%s', (_name, goal, day, expected) => {
    expect(goalTargetForDate(goal as Goal | null, day)).toBe(expected);
  });

  it('reads a Date by its local calendar day', () => {
    expect(goalTargetForDate(simple('workday'), new Date(2024, 5, 15, 23, 59))).toBeNull();
    expect(goalTargetForDate(simple('workday'), new Date(2024, 5, 17, 0, 0))).toBe(60);
  });
});

describe('evaluateGoal', () => {
  it.each([
    // tracked, target, type, status, fill, progress, applies
    [30, null, 'minimum', 'success', 0, 0, false],
    [30, 60, 'yearly', 'success', 0, 0, false],
    [5, 0, 'minimum', 'success', 100, 100, true],
    [5, 0, 'maximum', 'danger', 100, 100, true],
    [5, 0, 'exact', 'danger', 100, 100, true],
    [0, 0, 'maximum', 'success', 0, 0, true],
    [69, 100, 'minimum', 'danger', 69, 69, true],
    [70, 100, 'minimum', 'warning', 70, 70, true],
    [7, 10, 'minimum', 'warning', 70, 70, true],
    [60, 60, 'minimum', 'success', 100, 100, true],
    [60, 60, 'maximum', 'success', 100, 100, true],
    [61, 60, 'maximum', 'danger', 100, (61 * 100) / 60, true],
    [11, 10, 'exact', 'success', 100, 110, true],
    [66, 60, 'exact', 'success', 100, 110, true],
    [90, 100, 'exact', 'success', 90, 90, true],
    [130, 100, 'exact', 'warning', 100, 130, true],
    [131, 100, 'exact', 'danger', 100, 131, true],
    [69, 100, 'exact', 'danger', 69, 69, true],
  ] as const)(
    '%d of %s min (%s) is %s',
    (tracked, target, type, status, fill, progress, applies) => {
      expect(evaluateGoal(tracked, target, type)).toEqual({
        status,
        fillPercent: fill,
        progressPercent: progress,
        applies,
      });
    },
  );

  it('a weekday missing from a weekly schedule turns any tracked time against the goal', () => {
    const target = goalTargetForDate(weekly, '2024-06-12');
    expect(evaluateGoal(10, target, 'maximum').status).toBe('danger');
    expect(evaluateGoal(10, target, 'exact').status).toBe('danger');
    expect(evaluateGoal(10, target, 'minimum').status).toBe('success');
  });
});
