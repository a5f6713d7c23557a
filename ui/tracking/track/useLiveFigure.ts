import { useRef } from 'preact/hooks';
import type { TimeEntry } from '../records';
import { secondClock, useFirstSeen, useSecondClock, type SecondClock } from '../secondClock';
import { RetainedTime, entryDayStart, liveSecondsToday } from './liveTime';

export interface LiveFigureOptions {
  /** Keep the last live value after a stop until the base changes (tiles and list rows). */
  retain?: boolean;
  /** A base from an earlier day counts 0 once the running entry crosses midnight. */
  dayBoundBase?: boolean;
  clock?: SecondClock;
}

/**
 * base + retained + live for one row. Only a row given a running entry subscribes to the
 * clock, so a tick re-renders nothing else.
 */
export function useLiveFigure(
  base: number,
  running: TimeEntry | null,
  { retain = true, dayBoundBase = false, clock = secondClock }: LiveFigureOptions = {},
): number {
  const tick = useSecondClock(clock, running !== null);
  const start = running ? entryDayStart(running) : null;
  const firstSeen = useFirstSeen(start);
  const tracker = useRef<RetainedTime | null>(null);
  tracker.current ??= new RetainedTime(dayBoundBase);
  const live = running ? liveSecondsToday(running, tick, firstSeen) : 0;
  if (!retain) return base + live;
  return tracker.current.total(base, running !== null, live, running ? tick : Date.now());
}

/** The running entry's live seconds today, when `running` is given; 0 otherwise. */
export function useLiveSeconds(
  running: TimeEntry | null,
  clock: SecondClock = secondClock,
): number {
  return useLiveFigure(0, running, { retain: false, clock });
}
