import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/preact';
import {
  FirstSeenTracker,
  SecondClock,
  elapsedSeconds,
  localDayStart,
  runningEndMs,
  useElapsedSeconds,
} from './secondClock';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-06-10T12:00:00.300Z'));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('SecondClock', () => {
  it('wakes once per wall-clock second and ticks with the instant of that second', () => {
    const clock = new SecondClock();
    const ticks: number[] = [];
    clock.subscribe((tick) => ticks.push(tick));
    const base = Date.parse('2024-06-10T12:00:00.000Z');

    vi.advanceTimersByTime(699);
    expect(ticks).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(ticks).toEqual([base + 1000]);

    vi.advanceTimersByTime(60_000);
    expect(ticks).toHaveLength(61);
    expect(ticks.every((tick, i) => tick === base + 1000 * (i + 1))).toBe(true);
    expect(clock.wakeUps).toBe(61);
    expect(clock.tick).toBe(base + 61_000);
  });

  it('notifies every subscriber once per second, with one timer for all of them', () => {
    const clock = new SecondClock();
    const counts = [0, 0, 0];
    counts.forEach((_, i) => clock.subscribe(() => counts[i]!++));
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(5_000);
    expect(counts).toEqual([5, 5, 5]);
    expect(clock.wakeUps).toBe(5);
  });

  it('leaves no timer once the last subscriber is gone, and resumes on the next one', () => {
    const clock = new SecondClock();
    const first = clock.subscribe(() => {});
    const second = clock.subscribe(() => {});
    first();
    expect(vi.getTimerCount()).toBe(1);
    second();
    expect(vi.getTimerCount()).toBe(0);
    expect(clock.running).toBe(false);

    vi.advanceTimersByTime(3_600_000);
    expect(clock.wakeUps).toBe(0);

    const seen: number[] = [];
    clock.subscribe((tick) => seen.push(tick));
    // A subscriber reads the present, not the tick from before the pause.
    expect(clock.tick).toBe(Date.now());
    vi.advanceTimersByTime(1_000);
    expect(seen).toHaveLength(1);
  });

  it('ticks once after the wall clock jumps ahead, such as after a suspend', () => {
    const clock = new SecondClock();
    const ticks: number[] = [];
    clock.subscribe((tick) => ticks.push(tick));
    vi.setSystemTime(Date.now() + 3_600_000);
    vi.advanceTimersByTime(700);
    expect(ticks).toEqual([Date.now()]);
    vi.advanceTimersByTime(1_000);
    expect(ticks).toHaveLength(2);
  });

  it('keeps notifying others when one subscriber throws or leaves during a tick', () => {
    const clock = new SecondClock();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    let unsubscribeLate = () => {};
    const calls: string[] = [];
    clock.subscribe(() => {
      calls.push('thrower');
      throw new Error('boom');
    });
    clock.subscribe(() => {
      calls.push('leaver');
      unsubscribeLate();
    });
    unsubscribeLate = clock.subscribe(() => calls.push('late'));
    vi.advanceTimersByTime(1_000);
    expect(calls).toEqual(['thrower', 'leaver']);
    expect(error).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(1_000);
    expect(calls).toEqual(['thrower', 'leaver', 'thrower', 'leaver']);
  });
});

describe('elapsedSeconds', () => {
  const start = '2024-06-10T10:00:00.000Z';
  const startMs = Date.parse(start);
  it.each([
    ['counts whole seconds', start, startMs + 61_999, null, null, 61],
    ['never negative for a start ahead of the clock', start, startMs - 5_000, null, null, 0],
    [
      'counts from first-seen when the start lies ahead',
      start,
      startMs + 2_000,
      startMs - 3_000,
      null,
      5,
    ],
    [
      'a later first-seen does not shorten the count',
      start,
      startMs + 2_000,
      startMs + 1_000,
      null,
      2,
    ],
    [
      'a day start cuts the part before midnight',
      start,
      startMs + 7_200_000,
      null,
      startMs + 3_600_000,
      3600,
    ],
    ['an unreadable start counts 0', 'not a time', startMs, null, null, 0],
    ['no start counts 0', null, startMs, null, null, 0],
  ])('%s', (_name, startTime, now, firstSeen, dayStart, expected) => {
    expect(elapsedSeconds(startTime, now, firstSeen, dayStart)).toBe(expected);
  });

  it('draws a running end on a whole second after the start', () => {
    expect(runningEndMs(start, startMs + 4_750)).toBe(startMs + 4_000);
  });

  it('finds local midnight', () => {
    expect(localDayStart(new Date(2024, 5, 10, 13, 45).getTime())).toBe(
      new Date(2024, 5, 10).getTime(),
    );
  });
});

describe('FirstSeenTracker', () => {
  it('keeps the first sighting of a start, renews it for a new start, and forgets on stop', () => {
    const tracker = new FirstSeenTracker();
    expect(tracker.observe('A', 100)).toBe(100);
    expect(tracker.observe('A', 200)).toBe(100);
    expect(tracker.observe('B', 300)).toBe(300);
    expect(tracker.observe(null, 400)).toBeNull();
    expect(tracker.observe('B', 500)).toBe(500);
  });
});

describe('useElapsedSeconds', () => {
  function Timer(props: { start: string | null; clock: SecondClock }) {
    const seconds = useElapsedSeconds(props.start, { clock: props.clock });
    return <span data-testid="timer">{seconds}</span>;
  }

  it('counts up each second and releases the clock on unmount or when nothing runs', () => {
    const clock = new SecondClock();
    const start = new Date(Date.now() - 10_000).toISOString();
    const view = render(<Timer start={start} clock={clock} />);
    expect(view.getByTestId('timer').textContent).toBe('10');
    act(() => {
      vi.advanceTimersByTime(2_000);
    });
    expect(view.getByTestId('timer').textContent).toBe('11');
    act(() => {
      vi.advanceTimersByTime(1_000);
    });
    expect(view.getByTestId('timer').textContent).toBe('12');

    view.rerender(<Timer start={null} clock={clock} />);
    expect(view.getByTestId('timer').textContent).toBe('0');
    expect(clock.running).toBe(false);

    view.rerender(<Timer start={start} clock={clock} />);
    expect(clock.running).toBe(true);
    view.unmount();
    expect(clock.running).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});
