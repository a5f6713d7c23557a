// A tracking controller wired to a real offline database (fake-indexeddb) and
// to small stand-ins for the service, the connectivity monitor, the data cache
// and the real-time channel, which each test drives by hand.
import { IDBFactory } from 'fake-indexeddb';
import { vi } from 'vitest';
import { OfflineStore } from '../../services/offlineStore';
import type { OfflineSyncResult } from '../../services/offlineSync';
import type { RealtimeChannelOptions, RealtimeMessage } from '../../services/realtime';
import type { Activity, Area, SwitchTrackingResponse, TimeEntry } from '../records';
import {
  TrackingController,
  type TrackingApi,
  type TrackingChannel,
  type TrackingControllerDeps,
} from '../trackingController';

/** A promise the test settles when it chooses. */
export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function entry(overrides: Partial<TimeEntry> = {}): TimeEntry {
  return {
    id: 10,
    activity_id: 1,
    activity_name: 'Reading',
    activity_icon: null,
    activity_icon_color: null,
    start_time: '2026-03-02T09:00:00.000Z',
    end_time: null,
    duration: null,
    is_active: true,
    today_start_time: null,
    created_at: '2026-03-02T09:00:00.000Z',
    updated_at: '2026-03-02T09:00:00.000Z',
    ...overrides,
  };
}

export function activity(
  id: number,
  name = `Activity ${id}`,
  overrides: Partial<Activity> = {},
): Activity {
  return {
    id,
    name,
    icon: null,
    icon_color: null,
    parent_id: null,
    trackable: true,
    goal: null,
    assignments: [],
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

export function area(id: number, name = `Area ${id}`, color: string | null = null): Area {
  return { id, name, color };
}

type Call =
  | { kind: 'start' | 'switch'; activityId: number; answer: Deferred<unknown> }
  | { kind: 'stop' | 'current'; answer: Deferred<unknown> };

/** The service as the controller sees it: every call waits until the test answers it. */
export class ScriptedApi implements TrackingApi {
  readonly calls: Call[] = [];
  /** Answer given at once to "current" calls; undefined leaves them waiting. */
  currentAnswer: (() => TimeEntry | null) | undefined;

  private push(call: Call): Promise<never> {
    this.calls.push(call);
    return call.answer.promise as Promise<never>;
  }

  startTracking(activityId: number): Promise<TimeEntry> {
    return this.push({ kind: 'start', activityId, answer: deferred() });
  }

  switchTracking(activityId: number): Promise<SwitchTrackingResponse> {
    return this.push({ kind: 'switch', activityId, answer: deferred() });
  }

  async stopTracking(): Promise<void> {
    await this.push({ kind: 'stop', answer: deferred() });
  }

  getCurrentTracking(): Promise<TimeEntry | null> {
    if (this.currentAnswer) {
      const answer = this.currentAnswer;
      const call: Call = { kind: 'current', answer: deferred() };
      answered.add(call);
      this.calls.push(call);
      return Promise.resolve().then(answer);
    }
    return this.push({ kind: 'current', answer: deferred() });
  }

  deleteTimeEntry = vi.fn(async (_id: number): Promise<void> => undefined);

  /** The oldest unanswered call of a kind. */
  next(kind: Call['kind']): Call {
    const call = this.calls.find((c) => c.kind === kind && !answered.has(c));
    if (!call) throw new Error(`no waiting ${kind} call`);
    answered.add(call);
    return call;
  }

  count(kind: Call['kind']): number {
    return this.calls.filter((c) => c.kind === kind).length;
  }
}

const answered = new WeakSet<Call>();

export class FakeConnectivity {
  online = true;
  forcedOffline = false;
  readonly reachability: boolean[] = [];
  private readonly listeners = new Set<() => void>();

  isOnline(): boolean {
    return this.online && !this.forcedOffline;
  }
  isForcedOffline(): boolean {
    return this.forcedOffline;
  }
  markServiceReachable(reachable: boolean): void {
    this.reachability.push(reachable);
    if (this.online === reachable) return;
    this.online = reachable;
    this.notify();
  }
  set(online: boolean): void {
    this.online = online;
    this.notify();
  }
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  get listenerCount(): number {
    return this.listeners.size;
  }
  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export class FakeChannel implements TrackingChannel {
  connected = false;
  enabled: boolean;
  disposed = false;
  readonly sent: RealtimeMessage[] = [];

  constructor(readonly options: Omit<RealtimeChannelOptions, 'auth'>) {
    this.enabled = options.enabled ?? true;
  }
  send(message: RealtimeMessage): void {
    this.sent.push(message);
  }
  setEnabled(enabled: boolean): void {
    this.enabled = enabled;
    if (!enabled) this.connected = false;
  }
  dispose(): void {
    this.disposed = true;
    this.connected = false;
  }
  open(): void {
    this.connected = true;
    this.options.onConnect?.();
  }
  deliver(message: RealtimeMessage): void {
    this.options.onMessage(message);
  }
}

export class FakeCache {
  value = { activities: [activity(1, 'Reading'), activity(2, 'Writing'), activity(3, 'Walking')] };
  invalidations = 0;
  activityReloads: boolean[] = [];
  added: [number, number][] = [];
  entriesLoads: [string, boolean][] = [];

  fetchActivities = async (force = false): Promise<Activity[]> => {
    this.activityReloads.push(force);
    return this.value.activities;
  };
  invalidateDateCache = (): void => {
    this.invalidations += 1;
  };
  addTrackedTimeToActivity = (id: number, seconds: number): void => {
    this.added.push([id, seconds]);
  };
  fetchTimeEntriesByDate = async (date: string, force = false): Promise<TimeEntry[]> => {
    this.entriesLoads.push([date, force]);
    return [];
  };
}

export interface Rig {
  controller: TrackingController;
  api: ScriptedApi;
  connectivity: FakeConnectivity;
  channel: FakeChannel;
  cache: FakeCache;
  store: OfflineStore;
  uploads: (number | null)[];
  /** What the next uploads answer; the default reports nothing synced. */
  uploadResult: () => Promise<OfflineSyncResult>;
  pendingRefreshes: (number | null)[];
  nudges: number[];
  visibility: Document & { visibilityState: DocumentVisibilityState };
}

export function createRig(overrides: Partial<TrackingControllerDeps> = {}): Rig {
  const api = new ScriptedApi();
  const connectivity = new FakeConnectivity();
  const cache = new FakeCache();
  const store = new OfflineStore(new IDBFactory());
  const visibility = Object.assign(new EventTarget(), {
    visibilityState: 'visible' as DocumentVisibilityState,
  }) as unknown as Rig['visibility'];
  let channel: FakeChannel | null = null;
  let ids = 0;
  const rig = {
    api,
    connectivity,
    cache,
    store,
    uploads: [] as (number | null)[],
    uploadResult: async (): Promise<OfflineSyncResult> => ({ synced: false, currentEntry: null }),
    pendingRefreshes: [] as (number | null)[],
    nudges: [] as number[],
    visibility,
  } as Omit<Rig, 'controller' | 'channel'>;
  const controller = new TrackingController({
    api,
    connectivity,
    store,
    cache,
    refreshPending: async (userId) => {
      rig.pendingRefreshes.push(userId);
    },
    syncOfflineSegments: (userId) => {
      rig.uploads.push(userId);
      return rig.uploadResult();
    },
    createChannel: (options) => (channel = new FakeChannel(options)),
    countTrackingStart: (userId) => rig.nudges.push(userId),
    visibilitySource: visibility,
    newSegmentId: () => `seg-${String(++ids).padStart(3, '0')}`,
    ...overrides,
  });
  return Object.assign(rig, { controller, channel: channel! }) as Rig;
}
