import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient } from '../services/apiClient';
import { ServiceError, SessionExpiredError } from '../services/apiErrors';
import { SessionStore } from '../services/session';
import { json, startTestServer } from '../services/testing/httpTestServer';
import type { ActiveSegmentMirror, OfflineSegment } from '../services/offlineStore';
import { MetaKeys } from '../services/storageKeys';
import type { TimeEntry } from './records';
import { createRig, entry, type Rig } from './testing/trackingFixtures';
import {
  CONFIRMATION_DELAY_MS,
  POLL_INTERVAL_MS,
  STALENESS_WINDOW_MS,
  isNetworkError,
} from './trackingController';

const T0 = new Date('2026-03-02T10:00:00.000Z').getTime();
const USER = 7;

const reading = entry({ id: 10, activity_id: 1, activity_name: 'Reading' });
const writing = entry({
  id: 11,
  activity_id: 2,
  activity_name: 'Writing',
  start_time: '2026-03-02T10:00:05.000Z',
});

let rig: Rig;

async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await vi.advanceTimersByTimeAsync(0);
    await rig.controller.whenStoreIdle();
  }
}

async function advance(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  await settle();
}

/** Signs in with the service reporting `current` as running. */
async function signIn(current: TimeEntry | null): Promise<void> {
  rig.api.currentAnswer = () => current;
  rig.controller.setSession({ signedIn: true, userId: USER });
  await settle();
  rig.api.currentAnswer = undefined;
}

function current(): TimeEntry | null {
  return rig.controller.value.currentEntry;
}

async function segments(): Promise<OfflineSegment[]> {
  return (await rig.store.allSegments()).sort((a, b) => a.start_time.localeCompare(b.start_time));
}

function iso(offsetMs: number): string {
  return new Date(T0 + offsetMs).toISOString();
}

beforeEach(() => {
  vi.useFakeTimers({
    now: T0,
    // The fake indexed database schedules its work with setImmediate, which must stay real.
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
  });
  rig = createRig();
});

afterEach(async () => {
  rig.controller.dispose();
  await rig.store.close();
  vi.useRealTimers();
});

describe('optimistic start and switch', () => {
  it('shows the requested activity at once and keeps it when the earlier answer arrives late', async () => {
    await signIn(null);
    const first = rig.controller.startTracking(1);
    expect(current()).toMatchObject({ id: -1, activity_id: 1, activity_name: 'Reading' });
    await advance(200);
    const second = rig.controller.switchTracking(2);
    expect(current()).toMatchObject({ id: -1, activity_id: 2, activity_name: 'Writing' });

    rig.api.next('start').answer.resolve(reading);
    await first;
    expect(current()).toMatchObject({ id: -1, activity_id: 2 });

    // Reading's confirmation fires while Writing is still unanswered: the user has moved on.
    rig.api.currentAnswer = () => reading;
    await advance(CONFIRMATION_DELAY_MS);
    expect(rig.api.count('current')).toBe(2);
    expect(current()).toMatchObject({ id: -1, activity_id: 2 });

    rig.api.next('switch').answer.resolve({ new_entry: writing });
    await second;
    expect(current()).toEqual(writing);
    // Writing's own confirmation still sees Reading: stale, ignored.
    await advance(CONFIRMATION_DELAY_MS);
    expect(current()).toEqual(writing);
    expect(rig.nudges).toEqual([USER, USER]);
  });

  it('applies the confirmation once it agrees, and restores the previous entry on refusal', async () => {
    await signIn(reading);
    const switching = rig.controller.switchTracking(2);
    rig.api.next('switch').answer.resolve({ new_entry: writing });
    await switching;
    const confirmed = { ...writing, updated_at: 'later' };
    rig.api.currentAnswer = () => confirmed;
    await advance(CONFIRMATION_DELAY_MS);
    expect(current()).toBe(confirmed);

    const refused = rig.controller.switchTracking(3);
    rig.api.next('switch').answer.reject(new ServiceError('Activity is a folder', 400));
    await expect(refused).rejects.toThrow('Activity is a folder');
    expect(current()).toBe(confirmed);
    expect(rig.controller.value.error).toBe('Activity is a folder');
  });

  it.each([
    ['a non-error rejection', 'nope', 'Failed to start tracking'],
    ['an expired session', new SessionExpiredError(), null],
  ])('handles %s', async (_label, failure, message) => {
    await signIn(null);
    const starting = rig.controller.startTracking(1);
    rig.api.next('start').answer.reject(failure);
    if (message === null) {
      await expect(starting).resolves.toBeUndefined();
      expect(rig.controller.value.error).toBeNull();
    } else {
      await expect(starting).rejects.toBe(failure);
      expect(rig.controller.value.error).toBe(message);
      expect(current()).toBeNull();
    }
  });
});

describe('delete and refresh', () => {
  it('deleting the running entry ends it; failures keep it and say why', async () => {
    await signIn(reading);
    rig.api.deleteTimeEntry.mockRejectedValueOnce('refused');
    await expect(rig.controller.deleteTimeEntry(10)).rejects.toBe('refused');
    expect(rig.controller.value).toMatchObject({
      currentEntry: reading,
      error: 'Failed to delete time entry',
    });
    await rig.controller.deleteTimeEntry(10);
    expect(current()).toBeNull();

    const refreshing = rig.controller.refreshCurrentTracking();
    rig.api.next('current').answer.reject(new ServiceError('Service unavailable', 503));
    await expect(refreshing).rejects.toThrow('Service unavailable');
    expect(rig.controller.value.error).toBe('Service unavailable');
    rig.api.currentAnswer = () => writing;
    await rig.controller.refreshCurrentTracking();
    expect(rig.controller.value).toMatchObject({ currentEntry: writing, error: null });
  });
});

describe('staleness guard', () => {
  // The poll started with Reading at T0 and fires at 15 s; the switch happens before it.
  it.each([
    { switchAt: POLL_INTERVAL_MS - 2_000, applied: false },
    { switchAt: POLL_INTERVAL_MS - 5_000, applied: true },
  ])(
    'a poll still showing Reading $switchAt ms in: applied=$applied',
    async ({ switchAt, applied }) => {
      await signIn(reading);
      await advance(switchAt);
      const switching = rig.controller.switchTracking(2);
      rig.api.next('switch').answer.resolve({ new_entry: writing });
      await switching;
      rig.api.currentAnswer = () => reading;
      await advance(POLL_INTERVAL_MS - switchAt);
      expect(current()).toEqual(applied ? reading : writing);
    },
  );

  it('guards refreshes and the visibility refresh but not real-time messages', async () => {
    await signIn(reading);
    const stopping = rig.controller.stopTracking();
    rig.api.next('stop').answer.resolve(undefined);
    await stopping;

    rig.api.currentAnswer = () => reading;
    await rig.controller.refreshCurrentTracking();
    rig.visibility.dispatchEvent(new Event('visibilitychange'));
    await settle();
    expect(current()).toBeNull();
    expect(rig.cache.entriesLoads).toEqual([['2026-03-02', true]]);

    await advance(1_000);
    rig.channel.deliver({ type: 'tracking_started', entry: reading });
    expect(current()).toEqual(reading);

    rig.channel.deliver({ type: 'tracking_stopped', entry: { ...reading, is_active: false } });
    await advance(STALENESS_WINDOW_MS);
    await rig.controller.refreshCurrentTracking();
    expect(current()).toEqual(reading);
  });

  it('polls only while something runs', async () => {
    await signIn(null);
    await advance(POLL_INTERVAL_MS * 2);
    expect(rig.api.count('current')).toBe(1);
    rig.channel.deliver({ type: 'tracking_started', entry: reading });
    rig.api.currentAnswer = () => reading;
    await advance(POLL_INTERVAL_MS * 2);
    expect(rig.api.count('current')).toBe(3);
    rig.channel.deliver({ type: 'tracking_stopped', entry: reading });
    await advance(POLL_INTERVAL_MS * 2);
    expect(rig.api.count('current')).toBe(3);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('offline recording', () => {
  async function mirror(): Promise<ActiveSegmentMirror | null> {
    return rig.store.getMeta<ActiveSegmentMirror>(MetaKeys.activeSegment);
  }

  it('mirrors the running entry the service reported', async () => {
    await signIn(reading);
    expect(await mirror()).toMatchObject({
      user_id: USER,
      server_id: 10,
      activity_scoped_id: 1,
      origin: 'server',
      start_time: reading.start_time,
    });
  });

  it.each([
    ['while offline', false],
    ['when the request cannot reach the service', true],
  ])('a stop %s closes a segment made from the mirror', async (_label, online) => {
    await signIn(reading);
    rig.connectivity.set(online);
    const stopping = rig.controller.stopTracking();
    if (online) {
      await settle();
      rig.api.next('stop').answer.reject(new TypeError('Failed to fetch'));
    }
    await stopping;
    await settle();
    expect(await segments()).toEqual([
      expect.objectContaining({
        user_id: USER,
        server_id: 10,
        activity_scoped_id: 1,
        start_time: reading.start_time,
        end_time: iso(0),
        status: 'pending',
      }),
    ]);
    expect(await mirror()).toBeNull();
    expect(await rig.store.getMeta(MetaKeys.offlineSince)).toBe(iso(0));
    expect(rig.connectivity.isOnline()).toBe(false);
    expect(current()).toBeNull();
    expect(rig.pendingRefreshes.at(-1)).toBe(USER);
  });

  it.each([
    {
      gap: 400,
      expected: [
        ['Reading', 10, 0],
        ['Walking', null, null],
      ],
    },
    {
      gap: 1_500,
      expected: [
        ['Reading', 10, 0],
        ['Writing', null, 1_500],
        ['Walking', null, null],
      ],
    },
  ])('two offline switches $gap ms apart', async ({ gap, expected }) => {
    await signIn(reading);
    rig.connectivity.set(false);
    await rig.controller.switchTracking(2);
    await advance(gap);
    await rig.controller.switchTracking(3);
    await settle();
    const stored = await segments();
    expect(
      stored.map((s) => [
        s.activity_snapshot.name,
        s.server_id,
        s.end_time === null ? null : Date.parse(s.end_time) - T0,
      ]),
    ).toEqual(expected);
    expect(stored.at(-1)!.start_time).toBe(iso(gap < 1_000 ? 0 : gap));
    expect(current()).toMatchObject({
      id: -1,
      activity_id: 3,
      start_time: stored.at(-1)!.start_time,
    });
    expect(await mirror()).toMatchObject({
      server_id: null,
      origin: 'local',
      activity_scoped_id: 3,
    });
    expect(await rig.store.getMeta(MetaKeys.offlineSince)).toBe(iso(0));
    expect(rig.nudges).toEqual([USER, USER]);
    // Offline starts are not confirmed with the service.
    await advance(CONFIRMATION_DELAY_MS);
    expect(rig.api.count('current')).toBe(1);
  });

  it('shows the mirror when the first load fails', async () => {
    await signIn(reading);
    rig.controller.setSession({ signedIn: false, userId: null });
    expect(rig.controller.value).toMatchObject({ currentEntry: null, isLoading: false });
    const log = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    rig.controller.setSession({ signedIn: true, userId: USER });
    expect(rig.controller.value.isLoading).toBe(true);
    rig.api.next('current').answer.reject(new TypeError('Failed to fetch'));
    await settle();
    expect(log).toHaveBeenCalledWith(
      'TimeTracking: Failed to load current tracking (backend may not be running)',
    );
    expect(rig.controller.value).toMatchObject({
      isLoading: false,
      error: null,
      currentEntry: { id: 10, activity_id: 1, start_time: reading.start_time, is_active: true },
    });
  });

  it('uploads when the service returns and adopts the running entry it reports', async () => {
    await signIn(reading);
    expect(rig.uploads).toEqual([USER]);
    rig.connectivity.set(false);
    await rig.controller.switchTracking(2);
    await advance(STALENESS_WINDOW_MS);
    const afterUpload = { ...writing, id: 20 };
    rig.uploadResult = async () => ({ synced: true, currentEntry: afterUpload });
    rig.connectivity.set(true);
    await settle();
    expect(rig.uploads).toEqual([USER, USER]);
    expect(current()).toBe(afterUpload);
    expect(rig.cache.invalidations).toBeGreaterThan(0);
    expect(rig.cache.activityReloads).toContain(true);
    expect(await mirror()).toMatchObject({ server_id: 20, origin: 'server' });
  });

  it('drops an upload result that arrives after going offline again', async () => {
    await signIn(null);
    rig.connectivity.set(false);
    let finish!: () => void;
    rig.uploadResult = () =>
      new Promise((resolve) => {
        finish = () => resolve({ synced: true, currentEntry: reading });
      });
    rig.connectivity.set(true);
    await settle();
    rig.connectivity.set(false);
    finish();
    await settle();
    expect(current()).toBeNull();
  });
});

describe('real-time messages', () => {
  it('adds the part of a finished entry that fell on today', async () => {
    const now = new Date(2026, 2, 3, 1, 30).getTime();
    vi.setSystemTime(now);
    await signIn(null);
    const yesterday2300 = new Date(2026, 2, 2, 23, 0).toISOString();
    const today0100 = new Date(2026, 2, 3, 1, 0).toISOString();
    rig.channel.deliver({
      type: 'tracking_stopped',
      entry: { ...reading, start_time: yesterday2300, end_time: today0100, is_active: false },
    });
    expect(rig.cache.added).toEqual([[1, 3600]]);
  });

  it.each<[string, Record<string, unknown>, TimeEntry | null]>([
    [
      'tracking_switched',
      { old_entry: { ...reading, end_time: iso(0) }, new_entry: writing },
      writing,
    ],
    ['current_state', { entry: null }, null],
    ['entry_deleted', { entry_id: 10 }, null],
    ['entry_deleted', { entry_id: 99 }, reading],
    ['entry_activity_replaced', { entry: writing, merged_entry_ids: [10] }, writing],
    ['entry_activity_replaced', { entry: writing }, reading],
    ['entry_split', { first_entry: reading, second_entry: writing }, writing],
    ['entry_split', { second_entry: { ...writing, is_active: false } }, reading],
    ['entries_adjusted', { entry: writing, removed_entry_ids: [10] }, writing],
    ['entries_adjusted', { removed_entry_ids: [10] }, null],
    ['entry_created', { entry: { ...writing, is_active: false }, merged_entry_ids: [10] }, null],
    ['entry_created', { entry: writing }, reading],
  ])('%s %j', async (type, fields, expected) => {
    await signIn(reading);
    rig.channel.deliver({ type, ...fields });
    expect(current()).toEqual(expected);
  });

  it('reports errors, feeds the pomodoro slot and logs unknown types', async () => {
    await signIn(reading);
    const log = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const received: string[] = [];
    const release = rig.controller.setPomodoroHandler((m) => received.push(m.type));
    rig.channel.deliver({ type: 'error', message: 'Activity not found' });
    rig.channel.deliver({ type: 'pomodoro_state', state: {} });
    rig.channel.deliver({ type: 'pomodoro_state_changed', state: {} });
    const unknown = { type: 'tracking_teleported', entry: writing };
    rig.channel.deliver(unknown);
    expect(rig.controller.value).toMatchObject({
      error: 'Activity not found',
      currentEntry: reading,
    });
    expect(received).toEqual(['pomodoro_state', 'pomodoro_state_changed']);
    expect(log).toHaveBeenCalledWith('TimeTracking: Unknown WebSocket message type', unknown);

    // A late release of a replaced handler must not empty the slot.
    const replacement = () => undefined;
    rig.controller.setPomodoroHandler(replacement);
    release();
    expect(rig.controller.pomodoroHandlerSlot).toBe(replacement);
  });

  it('follows the channel and sends through it', async () => {
    expect(rig.channel.enabled).toBe(false);
    await signIn(null);
    expect(rig.channel.enabled).toBe(true);
    rig.channel.open();
    expect(rig.controller.value.isWebSocketConnected).toBe(true);
    expect(rig.cache.invalidations).toBe(1);
    rig.controller.wsSend({ type: 'update_pomodoro_state', state: { active: false } });
    expect(rig.channel.sent).toEqual([{ type: 'update_pomodoro_state', state: { active: false } }]);
    rig.connectivity.forcedOffline = true;
    rig.connectivity.set(true);
    expect(rig.channel.enabled).toBe(false);
    expect(rig.controller.value.isWebSocketConnected).toBe(false);
  });
});

describe('lifecycle', () => {
  it('leaves nothing running after dispose', async () => {
    await signIn(reading);
    void rig.controller.switchTracking(2).catch(() => undefined);
    rig.api.next('switch').answer.resolve({ new_entry: writing });
    await settle();
    expect(vi.getTimerCount()).toBe(2); // the poll and the confirmation
    rig.controller.dispose();
    expect(vi.getTimerCount()).toBe(0);
    expect(rig.channel.disposed).toBe(true);
    expect(rig.connectivity.listenerCount).toBe(0);
  });

  it('drops a first answer that arrives after sign-out', async () => {
    rig.controller.setSession({ signedIn: true, userId: USER });
    rig.controller.setSession({ signedIn: false, userId: null });
    rig.api.next('current').answer.resolve(reading);
    await settle();
    expect(rig.controller.value).toEqual({
      currentEntry: null,
      isLoading: false,
      error: null,
      isWebSocketConnected: false,
    });
  });

  it('prefetches suggestions when the running activity changes while online', async () => {
    const asked: (number | null)[] = [];
    rig.controller.setSuggestionPrefetcher((id) => asked.push(id));
    await signIn(reading);
    rig.channel.deliver({ type: 'tracking_started', entry: { ...reading, id: 12 } });
    rig.channel.deliver({ type: 'tracking_switched', old_entry: reading, new_entry: writing });
    rig.connectivity.set(false);
    rig.channel.deliver({ type: 'tracking_stopped', entry: writing });
    rig.connectivity.set(true);
    expect(asked).toEqual([1, 2, null]);
  });
});

describe('network errors', () => {
  it.each([
    [new TypeError('x'), true],
    [new Error('Request timeout: time-tracking/start/'), true],
    [new Error('NetworkError when attempting to fetch resource.'), true],
    [new Error('Load failed'), true],
    [new ServiceError('Activity not found', 404), false],
    ['Failed to fetch', false],
  ])('%s → %s', (error, expected) => {
    expect(isNetworkError(error)).toBe(expected);
  });
});

describe('with the real REST client', () => {
  it('records locally when the service refuses the connection', async () => {
    vi.useRealTimers();
    // The runtime reports each refused connection on the console; that is expected here.
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const server = await startTestServer(() => json(200, reading));
    const baseURL = server.baseURL;
    await server.close();
    rig.controller.dispose();
    const session = new SessionStore();
    session.setTokens('token', 'refresh');
    rig = createRig({ api: new ApiClient({ session, baseURL: () => baseURL }) });
    rig.controller.setSession({ signedIn: true, userId: USER });
    await vi.waitFor(() => expect(rig.controller.value.isLoading).toBe(false));

    await rig.controller.startTracking(2);
    await rig.controller.whenStoreIdle();
    expect(rig.connectivity.reachability).toContain(false);
    expect(current()).toMatchObject({ id: -1, activity_id: 2, activity_name: 'Writing' });
    expect((await segments()).map((s) => [s.activity_scoped_id, s.end_time])).toEqual([[2, null]]);
  });
});
