import { useEffect, useRef, useState } from 'preact/hooks';

export type TickListener = (tickMs: number) => void;

/**
 * The shared one-second tick of every live timer. It sleeps until the next whole
 * wall-clock second instead of polling every frame, and runs only while subscribed.
 */
export class SecondClock {
  private m_tick: number;
  private readonly m_listeners = new Set<TickListener>();
  private m_timer: ReturnType<typeof setTimeout> | null = null;
  private m_wakeUps = 0;

  constructor() {
    this.m_tick = Date.now();
  }

  /** Wall-clock time in milliseconds of the last tick. */
  get tick(): number {
    return this.m_tick;
  }

  /** Timer wake-ups since creation; lets benchmarks confirm one per second. */
  get wakeUps(): number {
    return this.m_wakeUps;
  }

  get running(): boolean {
    return this.m_timer !== null;
  }

  /** The tick a new subscriber would read: the last tick while running, otherwise now. */
  current(): number {
    return this.m_listeners.size > 0 ? this.m_tick : Date.now();
  }

  /** Calls `listener` with each new tick; returns the unsubscribe function. */
  subscribe(listener: TickListener): () => void {
    if (this.m_listeners.size === 0) {
      // The stored tick is stale after a pause; a new subscriber must read the present second.
      this.m_tick = Date.now();
    }
    this.m_listeners.add(listener);
    if (this.m_timer === null) this.arm();
    return () => {
      this.m_listeners.delete(listener);
      if (this.m_listeners.size === 0) this.disarm();
    };
  }

  private arm(): void {
    const delay = 1000 - (Date.now() % 1000);
    this.m_timer = setTimeout(() => this.wake(), delay);
  }

  private disarm(): void {
    if (this.m_timer !== null) clearTimeout(this.m_timer);
    this.m_timer = null;
  }

  private wake(): void {
    this.m_timer = null;
    this.m_wakeUps++;
    const now = Date.now();
    // A timer may fire a little early; then the second has not changed and we simply re-arm.
    if (Math.floor(now / 1000) !== Math.floor(this.m_tick / 1000)) {
      this.m_tick = now;
      for (const listener of [...this.m_listeners]) {
        if (!this.m_listeners.has(listener)) continue;
        try {
          listener(now);
        } catch (error) {
          console.error('SecondClock: a subscriber failed:', error);
        }
      }
    }
    if (this.m_listeners.size > 0 && this.m_timer === null) this.arm();
  }
}

/** The one clock shared by every view of this web view. */
export const secondClock = new SecondClock();

/**
 * Whole seconds elapsed from `startTime` to `nowMs`. A first-seen time caps the start so that
 * a start ahead of the local clock still counts up from when it was first shown; a day start
 * (local midnight) limits the count to that day. An unreadable start counts 0.
 */
export function elapsedSeconds(
  startTime: string | null | undefined,
  nowMs: number,
  firstSeenMs?: number | null,
  dayStartMs?: number | null,
): number {
  let start = startTime ? Date.parse(startTime) : NaN;
  if (Number.isNaN(start)) return 0;
  if (firstSeenMs !== null && firstSeenMs !== undefined) start = Math.min(start, firstSeenMs);
  if (dayStartMs !== null && dayStartMs !== undefined) start = Math.max(start, dayStartMs);
  return Math.max(0, Math.floor((nowMs - start) / 1000));
}

/** Local midnight of the day that contains `ms`. */
export function localDayStart(ms: number): number {
  const date = new Date(ms);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** The end drawn for a running entry at `tickMs`. */
export function runningEndMs(
  startTime: string,
  tickMs: number,
  firstSeenMs?: number | null,
): number {
  return Date.parse(startTime) + 1000 * elapsedSeconds(startTime, tickMs, firstSeenMs);
}

/**
 * Remembers when a view first saw a running entry's start instant. A new start instant
 * starts a new first-seen time; no running entry forgets it.
 */
export class FirstSeenTracker {
  private m_start: string | null = null;
  private m_firstSeen: number | null = null;

  observe(startTime: string | null | undefined, nowMs: number = Date.now()): number | null {
    if (!startTime) {
      this.m_start = null;
      this.m_firstSeen = null;
    } else if (startTime !== this.m_start) {
      this.m_start = startTime;
      this.m_firstSeen = nowMs;
    }
    return this.m_firstSeen;
  }
}

/**
 * The current tick of `clock`, re-rendering the caller once per wall-clock second while
 * `enabled` (a view with nothing running need not keep the clock awake).
 */
export function useSecondClock(clock: SecondClock = secondClock, enabled = true): number {
  const [tick, setTick] = useState(() => clock.current());
  useEffect(() => {
    if (!enabled) return undefined;
    const unsubscribe = clock.subscribe(setTick);
    setTick(clock.tick);
    return unsubscribe;
  }, [clock, enabled]);
  return tick;
}

/** First-seen time of the running entry that starts at `startTime` (null: nothing runs). */
export function useFirstSeen(startTime: string | null | undefined): number | null {
  const tracker = useRef<FirstSeenTracker | null>(null);
  tracker.current ??= new FirstSeenTracker();
  return tracker.current.observe(startTime);
}

/**
 * Live seconds of a running entry; with `sinceMidnight`, only the part inside the tick's day.
 * Returns 0 when nothing runs.
 */
export function useElapsedSeconds(
  startTime: string | null | undefined,
  options: { sinceMidnight?: boolean; clock?: SecondClock } = {},
): number {
  const tick = useSecondClock(options.clock, Boolean(startTime));
  const firstSeen = useFirstSeen(startTime);
  if (!startTime) return 0;
  return elapsedSeconds(
    startTime,
    tick,
    firstSeen,
    options.sinceMidnight ? localDayStart(tick) : null,
  );
}
