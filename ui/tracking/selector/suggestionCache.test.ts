import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionExpiredError } from '../../services/apiErrors';
import {
  SUGGESTION_FRESHNESS_MS,
  SuggestionCache,
  prefetchActivitySuggestions,
  suggestionCacheFor,
  type SuggestionSource,
} from './suggestionCache';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function countingSource(lists: { recent?: number[]; around?: number[]; next?: number[] } = {}) {
  return {
    getRecentActivityIds: vi.fn(async () => lists.recent ?? [1]),
    getAroundNowActivityIds: vi.fn(async () => lists.around ?? [2]),
    getNextActivityIds: vi.fn(async (after: number) => lists.next ?? [after + 1]),
  } satisfies SuggestionSource;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2024-06-12T10:00:00Z'));
});
afterEach(() => {
  vi.useRealTimers();
});

describe('suggestion cache', () => {
  it('serves a list for 5 seconds, then asks again', async () => {
    const source = countingSource();
    const cache = new SuggestionCache(source);
    expect(cache.getRecent()).toBeUndefined();

    await expect(cache.loadRecent()).resolves.toEqual([1]);
    vi.advanceTimersByTime(SUGGESTION_FRESHNESS_MS - 1);
    await cache.loadRecent();
    expect(source.getRecentActivityIds).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(1);
    await cache.loadRecent();
    expect(source.getRecentActivityIds).toHaveBeenCalledTimes(2);
  });

  it('shares one request in flight between callers', async () => {
    const pending = deferred<number[]>();
    const source = countingSource();
    source.getAroundNowActivityIds.mockReturnValueOnce(pending.promise);
    const cache = new SuggestionCache(source);

    const first = cache.loadAroundNow();
    const second = cache.loadAroundNow();
    expect(second).toBe(first);
    pending.resolve([7, 8]);
    await expect(second).resolves.toEqual([7, 8]);
    expect(cache.getAroundNow()).toEqual([7, 8]);
    expect(source.getAroundNowActivityIds).toHaveBeenCalledTimes(1);
  });

  it('keeps one cell per context activity and gives an empty list for none', async () => {
    const source = countingSource();
    const cache = new SuggestionCache(source);
    expect(cache.getNextAfter(null)).toEqual([]);
    await expect(cache.loadNextAfter(null)).resolves.toEqual([]);

    await cache.loadNextAfter(3);
    await cache.loadNextAfter(4);
    await cache.loadNextAfter(3);
    expect(cache.getNextAfter(3)).toEqual([4]);
    expect(cache.getNextAfter(4)).toEqual([5]);
    expect(source.getNextActivityIds.mock.calls).toEqual([[3], [4]]);
  });

  it('logs a failure, passes it on, keeps the old list and retries on the next load', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const source = countingSource({ next: [9] });
    const cache = new SuggestionCache(source);
    await cache.loadNextAfter(5);
    vi.advanceTimersByTime(SUGGESTION_FRESHNESS_MS);

    const failure = new Error('offline');
    source.getNextActivityIds.mockRejectedValueOnce(failure);
    await expect(cache.loadNextAfter(5)).rejects.toBe(failure);
    expect(warn).toHaveBeenCalledWith('Activity suggestions: next-after-5 failed', failure);
    expect(cache.getNextAfter(5)).toEqual([9]);

    await cache.loadNextAfter(5);
    expect(source.getNextActivityIds).toHaveBeenCalledTimes(3);
  });

  it('drops an ended session without logging', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const source = countingSource();
    source.getRecentActivityIds.mockRejectedValueOnce(new SessionExpiredError());
    await expect(new SuggestionCache(source).loadRecent()).rejects.toBeInstanceOf(
      SessionExpiredError,
    );
    expect(warn).not.toHaveBeenCalled();
  });

  it('prefetch warms the shared cache of a client and never rejects', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const source = countingSource();
    source.getAroundNowActivityIds.mockRejectedValueOnce(new Error('down'));
    prefetchActivitySuggestions(source, 12);
    prefetchActivitySuggestions(source, null);
    await vi.runAllTimersAsync();

    const cache = suggestionCacheFor(source);
    expect(cache.getRecent()).toEqual([1]);
    expect(cache.getAroundNow()).toBeUndefined();
    expect(cache.getNextAfter(12)).toEqual([13]);
    // The second prefetch joined the requests still in flight.
    expect(source.getRecentActivityIds).toHaveBeenCalledTimes(1);
    expect(source.getAroundNowActivityIds).toHaveBeenCalledTimes(1);
  });
});
