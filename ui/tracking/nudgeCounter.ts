// How often a user started or switched tracking on this device; the pomodoro
// nudge reads it. Only the tracking controller counts.
import { LocalKeys, pomodoroNudgeTrackingCountKey } from '../services/storageKeys';
import { readLocal, removeLocal, writeLocal } from '../services/storage';

/** The stored count for `userId`; missing or unreadable counts as 0. */
export function readNudgeTrackingCount(userId: number): number {
  const text = readLocal(pomodoroNudgeTrackingCountKey(userId));
  const count = text === null ? 0 : Number.parseInt(text, 10);
  return Number.isFinite(count) && count > 0 ? count : 0;
}

export function incrementNudgeTrackingCount(userId: number): void {
  writeLocal(pomodoroNudgeTrackingCountKey(userId), String(readNudgeTrackingCount(userId) + 1));
  // The unscoped count predates per-user counting and would mislead the nudge.
  removeLocal(LocalKeys.pomodoroNudgeTrackingCountLegacy);
}
