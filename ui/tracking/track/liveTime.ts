// The figure an activity shows: base (the service's figure for today) +
// retained (what it ran since the service last counted) + live (the running
// entry's part, from the shared clock).
import { formatMinutes, formatSeconds } from '../../stats/periods/durations';
import { evaluateGoal, goalTargetForDate } from '../goals';
import type { Activity, GoalProgress, GoalStatus, TimeEntry } from '../records';
import { elapsedSeconds, localDayStart } from '../secondClock';
import { trackedTimeToSeconds } from '../trackedTime';

/** "0:00", "m:ss", or "h:mm:ss". */
export function formatClock(totalSeconds: number): string {
  if (!(totalSeconds > 0)) return '0:00';
  const s = Math.floor(totalSeconds);
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const seconds = String(s % 60).padStart(2, '0');
  if (hours > 0) return `${hours}:${String(minutes).padStart(2, '0')}:${seconds}`;
  return `${minutes}:${seconds}`;
}

/** "5s", "2m 5s", "1h 0m 5s". */
export const formatDuration = formatSeconds;

/** "45m", "2h", "1h 30m". */
export const formatTarget = formatMinutes;

export function baseSeconds(activity: Pick<Activity, 'todayTrackedTime'>): number {
  return trackedTimeToSeconds(activity.todayTrackedTime);
}

/** The instant from which the running entry counts toward today. */
export function entryDayStart(entry: Pick<TimeEntry, 'start_time' | 'today_start_time'>): string {
  return entry.today_start_time || entry.start_time;
}

/** The running entry's seconds today at `tickMs`. */
export function liveSecondsToday(
  entry: Pick<TimeEntry, 'start_time' | 'today_start_time'>,
  tickMs: number,
  firstSeenMs: number | null,
): number {
  return elapsedSeconds(entryDayStart(entry), tickMs, firstSeenMs, localDayStart(tickMs));
}

/**
 * Keeps what a row ran since the service last counted. When the row stops running, its last
 * live value stays added until the base changes (the refreshed base then includes it).
 * With `dayBoundBase`, a base from an earlier day counts 0 once a tick falls on a later day,
 * until the base changes.
 */
export class RetainedTime {
  private m_base: number | null = null;
  private m_baseDay: number | null = null;
  private m_retained = 0;
  private m_lastLive = 0;
  private m_wasRunning = false;

  constructor(private readonly dayBoundBase = false) {}

  total(base: number, running: boolean, live: number, tickMs: number): number {
    const day = localDayStart(tickMs);
    if (base !== this.m_base) {
      this.m_base = base;
      this.m_baseDay = day;
      this.m_retained = 0;
    }
    if (running) {
      this.m_lastLive = live;
      this.m_wasRunning = true;
    } else if (this.m_wasRunning) {
      this.m_wasRunning = false;
      if (this.m_lastLive >= 1) this.m_retained += this.m_lastLive;
      this.m_lastLive = 0;
    }
    const staleBase =
      this.dayBoundBase && running && this.m_baseDay !== null && day > this.m_baseDay;
    return (staleBase ? 0 : base) + this.m_retained + (running ? live : 0);
  }
}

export interface GoalDisplay {
  target: number;
  progress: GoalProgress;
  goalType: NonNullable<Activity['goal']>['goalType'];
}

/** The goal that applies on the tick's day, evaluated against `seconds`; null when none. */
export function goalDisplay(
  goal: Activity['goal'],
  seconds: number,
  day: Date = new Date(),
): GoalDisplay | null {
  if (!goal) return null;
  const target = goalTargetForDate(goal, day);
  if (target === null) return null;
  const progress = evaluateGoal(seconds / 60, target, goal.goalType);
  if (!progress.applies) return null;
  return { target, progress, goalType: goal.goalType };
}

export const GOAL_BAR_FILL: Record<GoalStatus | 'none', string> = {
  success: 'rgba(34, 197, 94, 0.25)',
  warning: 'rgba(234, 179, 8, 0.2)',
  danger: 'rgba(239, 68, 68, 0.2)',
  none: 'rgba(148, 163, 184, 0.1)',
};

export const RUNNING_STRIPE_COLOR = '#ef4444';
