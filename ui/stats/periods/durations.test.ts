import { describe, expect, it } from 'vitest';
import {
  formatFractionalMinutes,
  formatGoalMinutes,
  formatMinutes,
  formatSeconds,
} from './durations';

describe('duration texts', () => {
  it.each([
    [0, '0m'],
    [45, '45m'],
    [59.6, '1h'],
    [60, '1h'],
    [125, '2h 5m'],
    [1500, '25h'],
  ])('minutes %d read %s', (minutes, text) => {
    expect(formatMinutes(minutes)).toBe(text);
  });

  it.each([
    [null, 'No goal'],
    [undefined, 'No goal'],
    [Number.NaN, 'No goal'],
    [90, '1h 30m'],
  ])('goal minutes %s read %s', (minutes, text) => {
    expect(formatGoalMinutes(minutes)).toBe(text);
  });

  it.each([
    [0, '0s'],
    [5, '5s'],
    [65, '1m 5s'],
    [3600, '1h 0m 0s'],
    [3725, '1h 2m 5s'],
  ])('seconds %d read %s', (seconds, text) => {
    expect(formatSeconds(seconds)).toBe(text);
  });

  it.each([
    [90.5, '1h 30m 30s'],
    [0.25, '15s'],
    [59.9999, '1h 0m 0s'],
  ])('fractional minutes %d read %s', (minutes, text) => {
    expect(formatFractionalMinutes(minutes)).toBe(text);
  });
});
