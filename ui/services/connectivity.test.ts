import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ConnectivityMonitor,
  DISPLAY_OFFLINE_DELAY_MS,
  FIRST_PROBE_DELAY_MS,
  PROBE_INTERVAL_MS,
} from './connectivity';
import { LocalKeys } from './storageKeys';

let monitor: ConnectivityMonitor;
let probes: number[];
let probeAnswer: 'answer' | 'fail';
let events: EventTarget;

function create(options: { browserOnline?: boolean } = {}): ConnectivityMonitor {
  return new ConnectivityMonitor({
    baseURL: () => 'http://service.test/api/',
    eventSource: events,
    browserOnline: options.browserOnline ?? true,
    fetch: async () => {
      probes.push(Date.now());
      if (probeAnswer === 'fail') throw new TypeError('Load failed');
      return new Response('', { status: 500 });
    },
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
  localStorage.clear();
  probes = [];
  probeAnswer = 'fail';
  events = new EventTarget();
  monitor = create();
});

afterEach(() => {
  monitor.dispose();
  expect(vi.getTimerCount()).toBe(0);
  vi.useRealTimers();
});

function displayHistory(): boolean[] {
  const seen: boolean[] = [];
  monitor.subscribe((state) => seen.push(state.displayOnline));
  return seen;
}

describe('display delay', () => {
  it('never shows offline for a failure shorter than the delay', async () => {
    const seen = displayHistory();
    monitor.markServiceReachable(false);
    await vi.advanceTimersByTimeAsync(DISPLAY_OFFLINE_DELAY_MS - 100);
    monitor.markServiceReachable(true);
    await vi.advanceTimersByTimeAsync(DISPLAY_OFFLINE_DELAY_MS * 2);
    expect(seen).not.toContain(false);
    expect(monitor.isDisplayOnline()).toBe(true);
  });

  it('shows offline once, the delay counted from the first of several failures', async () => {
    monitor.markServiceReachable(false);
    await vi.advanceTimersByTimeAsync(1000);
    events.dispatchEvent(new Event('offline'));
    await vi.advanceTimersByTimeAsync(DISPLAY_OFFLINE_DELAY_MS - 1001);
    expect(monitor.isDisplayOnline()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(monitor.isDisplayOnline()).toBe(false);
    expect(monitor.state.value).toMatchObject({
      online: false,
      displayOnline: false,
      browserOnline: false,
    });
  });
});

describe('probe', () => {
  it('probes one second after going offline, then every twenty seconds', async () => {
    monitor.markServiceReachable(false);
    await vi.advanceTimersByTimeAsync(FIRST_PROBE_DELAY_MS + 2 * PROBE_INTERVAL_MS);
    expect(probes).toEqual([1000, 21_000, 41_000]);
  });

  it('counts any answer, even a 500, as the service being back', async () => {
    monitor.markServiceReachable(false);
    await vi.advanceTimersByTimeAsync(FIRST_PROBE_DELAY_MS);
    probeAnswer = 'answer';
    await vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS);
    expect(monitor.isOnline()).toBe(true);
    expect(monitor.isDisplayOnline()).toBe(true);
    await vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS * 3);
    expect(probes).toHaveLength(2);
  });

  it('starts probing at load when the runtime reports no network', async () => {
    monitor.dispose();
    monitor = create({ browserOnline: false });
    expect(monitor.isDisplayOnline()).toBe(false);
    probeAnswer = 'answer';
    await vi.advanceTimersByTimeAsync(FIRST_PROBE_DELAY_MS);
    expect(monitor.isOnline()).toBe(true);
  });

  it('treats the runtime online event as reachable again at once', () => {
    monitor.markServiceReachable(false);
    events.dispatchEvent(new Event('online'));
    expect(monitor.isOnline()).toBe(true);
  });
});

describe('force offline', () => {
  it('shows offline at once, stores the switch and stops probing', async () => {
    monitor.markServiceReachable(false);
    monitor.setForcedOffline(true);
    expect(monitor.isDisplayOnline()).toBe(false);
    expect(localStorage.getItem(LocalKeys.devForceOffline)).toBe('true');
    await vi.advanceTimersByTimeAsync(PROBE_INTERVAL_MS * 2);
    expect(probes).toEqual([]);
  });

  it('is online again at once when switched off with the service last reachable', () => {
    monitor.setForcedOffline(true);
    monitor.setForcedOffline(false);
    expect(localStorage.getItem(LocalKeys.devForceOffline)).toBeNull();
    expect(monitor.isDisplayOnline()).toBe(true);
  });

  it('lets a probe bring the client back when forced requests marked the service unreachable', async () => {
    monitor.setForcedOffline(true);
    monitor.markServiceReachable(false);
    monitor.setForcedOffline(false);
    expect(monitor.isOnline()).toBe(false);
    probeAnswer = 'answer';
    await vi.advanceTimersByTimeAsync(FIRST_PROBE_DELAY_MS);
    expect(monitor.isOnline()).toBe(true);
  });

  it('reads the stored switch at load', () => {
    monitor.dispose();
    localStorage.setItem(LocalKeys.devForceOffline, 'true');
    monitor = create();
    expect(monitor.isForcedOffline()).toBe(true);
    expect(monitor.isDisplayOnline()).toBe(false);
  });
});

it('calls listeners on every recomputation and stops after unsubscribe', () => {
  const listener = vi.fn();
  const unsubscribe = monitor.subscribe(listener);
  events.dispatchEvent(new Event('online'));
  expect(listener).toHaveBeenCalledTimes(1);
  unsubscribe();
  events.dispatchEvent(new Event('online'));
  expect(listener).toHaveBeenCalledTimes(1);
});
