import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Activity, TimeEntry } from '../tracking/records';
import { activity, area, deferred } from '../tracking/testing/trackingFixtures';
import { ServiceError, SessionExpiredError } from './apiErrors';
import { ActivitiesFacade, AreasFacade } from './cacheFacades';
import { CACHE_FRESHNESS_MS, DataCache, statisticsKey, type DataCacheDeps } from './dataCache';
import { OfflineStore } from './offlineStore';
import { MetaKeys } from './storageKeys';

type Api = DataCacheDeps['api'];

let now: number;
let token: string | null;
let userId: number | null;
let online: boolean;
let store: OfflineStore;
let api: { [K in keyof Api]: ReturnType<typeof vi.fn> };
let cache: DataCache;

function makeCache(): DataCache {
  return new DataCache({
    api: api as unknown as Api,
    session: { getAccessToken: () => token, currentUserId: () => userId },
    store,
    connectivity: { isOnline: () => online },
    weekStartDay: () => 1,
    now: () => now,
  });
}

beforeEach(() => {
  now = 1_000_000;
  token = 'tok';
  userId = 7;
  online = true;
  store = new OfflineStore(new IDBFactory());
  api = {
    listActivities: vi.fn(async () => [activity(1), activity(2)]),
    listAreas: vi.fn(async () => [area(1), area(2), area(3)]),
    getTilePositions: vi.fn(async () => []),
    getActivitiesByDate: vi.fn(async () => []),
    getActivitiesByWeek: vi.fn(async () => []),
    getActivitiesByMonth: vi.fn(async () => []),
    getTimeEntriesByDate: vi.fn(async () => []),
    getStatistics: vi.fn(async () => ({
      period: { start: 'a', end: 'b' },
      total_minutes: 0,
      items: [],
    })),
    createActivity: vi.fn(),
    updateActivity: vi.fn(),
    deleteActivity: vi.fn(async () => undefined),
    reorderActivity: vi.fn(),
    createArea: vi.fn(),
    updateArea: vi.fn(),
    deleteArea: vi.fn(),
    reorderArea: vi.fn(),
    saveTilePositions: vi.fn(async (positions) => positions),
  };
  cache = makeCache();
});

describe('reference lists', () => {
  it('loads once within the freshness window, again with force or once stale', async () => {
    await cache.fetchActivities();
    now += CACHE_FRESHNESS_MS - 1;
    await cache.fetchActivities();
    expect(api.listActivities).toHaveBeenCalledTimes(1);
    await cache.fetchActivities(true);
    expect(api.listActivities).toHaveBeenCalledTimes(2);
    now += CACHE_FRESHNESS_MS;
    await cache.fetchActivities();
    expect(api.listActivities).toHaveBeenCalledTimes(3);
    expect(cache.value.lastSyncAt).toBe(now);
  });

  it('answers a second caller at once with the list in memory while a load runs', async () => {
    const load = deferred<Activity[]>();
    api.listActivities.mockReturnValueOnce(load.promise);
    const first = cache.fetchActivities();
    expect(cache.value.isLoadingActivities).toBe(true);
    await expect(cache.fetchActivities(true)).resolves.toEqual([]);
    load.resolve([activity(5)]);
    await expect(first).resolves.toEqual([activity(5)]);
    expect(cache.value.isLoadingActivities).toBe(false);
  });

  it.each([
    ['a session-expired failure gives an empty list', new SessionExpiredError(), true, 'empty'],
    [
      'a failure while offline keeps the list in memory',
      new TypeError('Load failed'),
      false,
      'kept',
    ],
    ['any other failure is passed on', new ServiceError('boom', 500), true, 'thrown'],
  ] as const)('%s', async (_, failure, isOnline, outcome) => {
    await cache.fetchActivities();
    api.listActivities.mockRejectedValueOnce(failure);
    online = isOnline;
    const result = cache.fetchActivities(true);
    if (outcome === 'thrown') await expect(result).rejects.toBe(failure);
    else
      await expect(result).resolves.toEqual(outcome === 'empty' ? [] : [activity(1), activity(2)]);
    expect(cache.value.isLoadingActivities).toBe(false);
  });

  it('sends nothing without an access token', async () => {
    token = null;
    await expect(cache.fetchAreas()).resolves.toEqual([]);
    expect(api.listAreas).not.toHaveBeenCalled();
  });
});

describe('snapshots', () => {
  it('shows the snapshot at once after a restart, but still asks the service next time', async () => {
    await cache.fetchActivities();
    await cache.fetchAreas();
    await cache.whenIdle();
    expect(await store.getMeta(MetaKeys.refActivities)).toMatchObject({
      user_id: 7,
      data: [activity(1), activity(2)],
    });

    const restarted = makeCache();
    await restarted.hydrateFromCache();
    expect(restarted.value.activities).toEqual([activity(1), activity(2)]);
    expect(restarted.value.areasFetchedAt).toBe(now - CACHE_FRESHNESS_MS - 1);
    await restarted.fetchActivities();
    expect(api.listActivities).toHaveBeenCalledTimes(2);
  });

  it("never shows one user's snapshot to another", async () => {
    await cache.fetchActivities();
    await cache.whenIdle();
    userId = 9;
    const other = makeCache();
    await other.hydrateFromCache();
    expect(other.value.activities).toEqual([]);
  });

  it.each([
    ['not an object', 'garbage'],
    ['data not a list', { user_id: 7, data: 'x', saved_at: '' }],
  ])('ignores a snapshot that is %s', async (_, snapshot) => {
    await store.putMeta(MetaKeys.refActivities, snapshot);
    await cache.hydrateFromCache();
    expect(cache.value.activities).toEqual([]);
  });
});

describe('entries of a day', () => {
  it('merges concurrent and forced loads of one day into one request', async () => {
    const load = deferred<TimeEntry[]>();
    api.getTimeEntriesByDate.mockReturnValueOnce(load.promise);
    const startedAt = now;
    const a = cache.fetchTimeEntriesByDate('2026-03-02');
    now += 700;
    const b = cache.fetchTimeEntriesByDate('2026-03-02');
    const forced = cache.fetchTimeEntriesByDate('2026-03-02', true);
    const entries = [{ id: 1 } as TimeEntry];
    load.resolve(entries);
    expect(await Promise.all([a, b, forced])).toEqual([entries, entries, entries]);
    expect(api.getTimeEntriesByDate).toHaveBeenCalledTimes(1);
    expect(cache.value.timeEntriesFetchedAt['2026-03-02']).toBe(startedAt);
    await cache.fetchTimeEntriesByDate('2026-03-02', true);
    expect(api.getTimeEntriesByDate).toHaveBeenCalledTimes(2);
  });

  it('does not write a load that began before the cache was cleared', async () => {
    const load = deferred<TimeEntry[]>();
    api.getTimeEntriesByDate.mockReturnValueOnce(load.promise);
    const pending = cache.fetchTimeEntriesByDate('2026-03-02');
    cache.clearCache();
    load.resolve([{ id: 1 } as TimeEntry]);
    await pending;
    expect(cache.value.timeEntriesByDate).toEqual({});
  });
});

describe('statistics', () => {
  it('keys results by six parts', () => {
    expect(
      statisticsKey({
        groupBy: 'area',
        periodType: 'custom',
        startDate: '2026-01-01',
        endDate: '2026-01-31',
        percentageBase: 'all_time',
      }),
    ).toBe('area-custom--2026-01-01-2026-01-31-all_time');
    expect(statisticsKey({ groupBy: 'activity', periodType: 'week', date: '2026-01-05' })).toBe(
      'activity-week-2026-01-05---',
    );
  });

  it('sends no custom request until both dates are chosen, and caches by key', async () => {
    await expect(
      cache.fetchStatistics({ groupBy: 'area', periodType: 'custom', startDate: '2026-01-01' }),
    ).resolves.toBeNull();
    expect(api.getStatistics).not.toHaveBeenCalled();
    const params = {
      groupBy: 'activity',
      periodType: 'day',
      date: '2026-01-05',
      weekStartDay: 1,
    } as const;
    await cache.fetchStatistics(params);
    await cache.fetchStatistics(params);
    expect(api.getStatistics).toHaveBeenCalledTimes(1);
    expect(api.getStatistics).toHaveBeenCalledWith({
      group_by: 'activity',
      period_type: 'day',
      date: '2026-01-05',
      week_start_day: 1,
    });
    cache.invalidateDateCache();
    await cache.fetchStatistics(params);
    expect(api.getStatistics).toHaveBeenCalledTimes(2);
  });
});

describe('edits', () => {
  beforeEach(async () => {
    await cache.fetchActivities();
    await cache.fetchAreas();
  });

  it('shows an update at once and puts the previous activity back when refused', async () => {
    const refusal = deferred<Activity>();
    api.updateActivity.mockReturnValueOnce(refusal.promise);
    const update = cache.updateActivity(1, {
      name: 'Renamed',
      assignments: [
        { area_id: 2, percentage: 100 },
        { area_id: 99, percentage: 0 },
      ],
    });
    expect(cache.value.activities[0]).toMatchObject({
      name: 'Renamed',
      assignments: [
        { area_id: 2, area_name: 'Area 2', percentage: 100 },
        { area_id: 99, area_name: '', percentage: 0 },
      ],
    });
    refusal.reject(new ServiceError('Name taken', 400, { name: ['Name taken'] }));
    await expect(update).rejects.toThrow('Name taken');
    expect(cache.value.activities[0]?.name).toBe('Activity 1');
  });

  it('removes an activity with its whole subtree and forgets dated data', async () => {
    api.listActivities.mockResolvedValueOnce([
      activity(1),
      activity(2, 'Activity 2', { parent_id: 1 }),
      activity(3, 'Activity 3', { parent_id: 2 }),
      activity(4),
    ]);
    await cache.fetchActivities(true);
    await cache.fetchTimeEntriesByDate('2026-03-02');
    await cache.deleteActivity(1, 'soft');
    expect(cache.value.activities.map((a) => a.id)).toEqual([4]);
    expect(cache.value.timeEntriesByDate).toEqual({});
  });

  it('moves an area at once, sends a move to its own index without moving, and restores on refusal', async () => {
    api.reorderArea.mockResolvedValueOnce({
      areas: [area(1), area(2), area(3)],
      rebalanced: false,
    });
    await cache.reorderArea(2, 1);
    expect(api.reorderArea).toHaveBeenCalledWith(2, 1);

    const refusal = deferred<never>();
    api.reorderArea.mockReturnValueOnce(refusal.promise);
    const move = cache.reorderArea(1, 2);
    expect(cache.value.areas.map((a) => a.id)).toEqual([2, 3, 1]);
    refusal.reject(new ServiceError('nope', 400));
    await expect(move).rejects.toThrow('nope');
    expect(cache.value.areas.map((a) => a.id)).toEqual([1, 2, 3]);

    api.reorderArea.mockRejectedValueOnce(new SessionExpiredError());
    await expect(cache.reorderArea(1, 2)).resolves.toEqual({
      areas: [area(1), area(2), area(3)],
      rebalanced: false,
    });
  });

  it('never lets tracked time go below zero', () => {
    cache.addTrackedTimeToActivity(1, 3600);
    cache.addTrackedTimeToActivity(1, -4000);
    expect(cache.value.activities[0]?.todayTrackedTime).toEqual({
      hours: 0,
      minutes: 0,
      seconds: 0,
    });
    cache.addTrackedTimeToActivity(2, 3725);
    expect(cache.value.activities[1]?.todayTrackedTime).toEqual({
      hours: 1,
      minutes: 2,
      seconds: 5,
    });
  });

  it('saves one tile per activity, the later place at the first one', async () => {
    await cache.saveTilePositions([
      { activityId: 1, col: 0, row: 0 },
      { activityId: 2, col: 1, row: 0 },
      { activityId: 1, col: 5, row: 2 },
    ]);
    expect(api.saveTilePositions).toHaveBeenCalledWith([
      { activityId: 1, col: 5, row: 2 },
      { activityId: 2, col: 1, row: 0 },
    ]);
    expect(cache.value.tilePositionsFetchedAt).toBe(now);
  });
});

describe('facades', () => {
  let toasts: [string, string | undefined][];
  const showToast = (message: string, variant?: string) => toasts.push([message, variant]);
  beforeEach(() => (toasts = []));

  it.each([
    [
      'a refusal with field errors is left to the form',
      new ServiceError('Name taken', 400, { name: ['Name taken'] }),
      [],
    ],
    [
      'a refusal without a body is shown',
      new ServiceError('API Error: Bad Gateway', 502),
      [['API Error: Bad Gateway', 'error']],
    ],
    ['an expired session is never shown', new SessionExpiredError(), []],
  ])('on create, %s', async (_, failure, expected) => {
    const facade = new ActivitiesFacade({
      cache,
      session: { getAccessToken: () => token },
      showToast,
      visibilitySource: new EventTarget() as Document,
    });
    api.createActivity.mockRejectedValueOnce(failure);
    await expect(facade.addActivity({} as never)).rejects.toBe(failure);
    expect(toasts).toEqual(expected);
    facade.dispose();
  });

  it('offers the keep-or-delete choice instead of a toast when entries exist', async () => {
    const facade = new ActivitiesFacade({
      cache,
      session: { getAccessToken: () => token },
      showToast,
      visibilitySource: new EventTarget() as Document,
    });
    api.deleteActivity.mockRejectedValueOnce(
      new ServiceError('has entries', 400, { time_entry_count: 3, tracked_seconds: 60 }),
    );
    await expect(facade.deleteActivity(1)).rejects.toThrow();
    await facade.deleteActivity(1, 'soft');
    expect(toasts).toEqual([['Activity removed (history kept)', 'success']]);
    facade.dispose();
  });

  it('reloads stale activities when the window returns after more than five seconds', async () => {
    let visibility = 'visible';
    const target = new EventTarget() as Document;
    Object.defineProperty(target, 'visibilityState', { get: () => visibility });
    const facade = new ActivitiesFacade({
      cache,
      session: { getAccessToken: () => token },
      showToast,
      visibilitySource: target,
      now: () => now,
    });
    await vi.waitFor(() => expect(api.listActivities).toHaveBeenCalledTimes(1));
    now += 5_000;
    target.dispatchEvent(new Event('visibilitychange'));
    now += CACHE_FRESHNESS_MS;
    visibility = 'hidden';
    target.dispatchEvent(new Event('visibilitychange'));
    visibility = 'visible';
    target.dispatchEvent(new Event('visibilitychange'));
    await vi.waitFor(() => expect(api.listActivities).toHaveBeenCalledTimes(2));
    expect(facade.isSyncing.value).toBe(false);
    facade.dispose();
  });

  it('loads areas when created and reports a failed load', async () => {
    api.listAreas.mockRejectedValueOnce(new ServiceError('', 500));
    new AreasFacade({ cache, session: { getAccessToken: () => token }, showToast });
    await vi.waitFor(() => expect(toasts).toEqual([['Failed to load areas', 'error']]));
  });
});
