// The one owner of "what is being tracked now" in a window. It answers the
// user at once, reconciles with the service through its own requests, the
// real-time channel, a poll while something runs and a refresh when the window
// becomes visible, and records locally while the service cannot be reached.
import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import type { ApiClient } from '../services/apiClient';
import { isSessionExpired } from '../services/apiErrors';
import type { ActivitySnapshot } from '../services/offlineStore';
import type { OfflineSyncResult } from '../services/offlineSync';
import type { RealtimeChannelOptions, RealtimeMessage } from '../services/realtime';
import {
  OfflineRecorder,
  UNCONFIRMED_ENTRY_ID,
  entryFromMirror,
  mirrorFromEntry,
  type RecorderStore,
} from './offlineRecorder';
import type { Activity, CalendarDay, TimeEntry } from './records';
import { localDayStart } from './secondClock';
import { finishedEntrySecondsToday } from './trackedTime';

/** Reports that contradict a user action this recent are taken to predate it. */
export const STALENESS_WINDOW_MS = 4_000;
/** Delay before a start or switch is confirmed with the service's current state. */
export const CONFIRMATION_DELAY_MS = 500;
/** Poll of the running entry while something runs. */
export const POLL_INTERVAL_MS = 15_000;

export const LOG_PREFIX = 'TimeTracking: ';

export const FAILURE_MESSAGES = {
  start: 'Failed to start tracking',
  switch: 'Failed to switch tracking',
  stop: 'Failed to stop tracking',
  delete: 'Failed to delete time entry',
  refresh: 'Failed to refresh tracking state',
} as const;

/** Name shown for an activity the cached list does not know. */
export const UNKNOWN_ACTIVITY_NAME = 'Tracking';

export interface TimeTrackingState {
  currentEntry: TimeEntry | null;
  isLoading: boolean;
  error: string | null;
  isWebSocketConnected: boolean;
}

export const SIGNED_OUT_STATE: TimeTrackingState = {
  currentEntry: null,
  isLoading: false,
  error: null,
  isWebSocketConnected: false,
};

export type TrackingApi = Pick<
  ApiClient,
  'startTracking' | 'switchTracking' | 'stopTracking' | 'getCurrentTracking' | 'deleteTimeEntry'
>;

export interface TrackingConnectivity {
  isOnline(): boolean;
  isForcedOffline(): boolean;
  markServiceReachable(reachable: boolean): void;
  subscribe(listener: () => void): () => void;
}

export interface TrackingCache {
  readonly value: { activities: Activity[] };
  fetchActivities(force?: boolean): Promise<unknown>;
  invalidateDateCache(): void;
  addTrackedTimeToActivity(id: number, seconds: number): void;
  fetchTimeEntriesByDate(date: CalendarDay, force?: boolean): Promise<unknown>;
}

/** The part of a real-time channel the controller uses. */
export interface TrackingChannel {
  readonly connected: boolean;
  send(message: RealtimeMessage): void;
  setEnabled(enabled: boolean): void;
  dispose(): void;
}

export type PomodoroMessageHandler = (message: RealtimeMessage) => void;
export type SuggestionPrefetcher = (activityId: number | null) => void;

export interface TrackingControllerDeps {
  api: TrackingApi;
  connectivity: TrackingConnectivity;
  store: RecorderStore;
  refreshPending(userId: number | null): Promise<void>;
  syncOfflineSegments(userId: number | null): Promise<OfflineSyncResult>;
  cache: TrackingCache;
  createChannel(options: Omit<RealtimeChannelOptions, 'auth'>): TrackingChannel;
  /** Counts a successful start or switch for the pomodoro nudge. */
  countTrackingStart?(userId: number): void;
  /** Source of "visibilitychange"; the document by default. */
  visibilitySource?: Document;
  now?: () => number;
  newSegmentId?: () => string;
}

export interface SessionInfo {
  signedIn: boolean;
  userId: number | null;
}

type Listener = (state: TimeTrackingState) => void;
type Action = 'start' | 'switch' | 'stop';

interface Intent {
  /** Null for a stop. */
  activityId: number | null;
  at: number;
}

/** Whether a failure means the service could not be reached, rather than that it refused. */
export function isNetworkError(error: unknown): boolean {
  try {
    if (typeof navigator !== 'undefined' && navigator.onLine === false) return true;
  } catch {
    // No runtime flag: judge by the error alone.
  }
  if (error instanceof TypeError) return true;
  if (typeof error !== 'object' || error === null) return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  if (name === 'RequestTimeoutError' || name === 'NetworkError') return true;
  if (typeof message !== 'string') return false;
  return (
    message.startsWith('Request timeout') ||
    message.includes('Failed to fetch') ||
    message.includes('NetworkError') ||
    message.includes('Load failed')
  );
}

function failureText(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

/** The activity a report says is running; null when nothing runs. */
function runningActivity(entry: TimeEntry | null | undefined): number | null {
  return entry && entry.is_active ? entry.activity_id : null;
}

function sameReport(a: TimeEntry | null, b: TimeEntry | null): boolean {
  if (a === null || b === null) return a === b;
  return (
    a.id === b.id &&
    a.is_active === b.is_active &&
    a.activity_id === b.activity_id &&
    a.start_time === b.start_time &&
    a.end_time === b.end_time
  );
}

function asEntry(value: unknown): TimeEntry | null {
  return value !== null && typeof value === 'object' ? (value as TimeEntry) : null;
}

function asIdList(value: unknown): number[] {
  return Array.isArray(value) ? value.filter((id): id is number => typeof id === 'number') : [];
}

function localDateText(ms: number): CalendarDay {
  const date = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export class TrackingController {
  private readonly stateSignal: Signal<TimeTrackingState> = signal({ ...SIGNED_OUT_STATE });
  private readonly listeners = new Set<Listener>();
  private readonly deps: TrackingControllerDeps;
  private readonly now: () => number;
  private readonly recorder: OfflineRecorder;
  private readonly channel: TrackingChannel;
  private readonly visibilitySource: Document | undefined;
  private readonly stopWatchingConnectivity: () => void;

  private session: SessionInfo = { signedIn: false, userId: null };
  /** Bumped at sign-in, sign-out and user change; answers of an older session are dropped. */
  private sessionGeneration = 0;
  private loaded = false;
  private intent: Intent | null = null;
  /** Start, switch and stop requests still waiting for their outcome. */
  private pendingActions = 0;
  /** Entries shown before the service answered; never mirrored (they would hide the real one). */
  private readonly optimisticEntries = new WeakSet<TimeEntry>();

  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private readonly confirmationTimers = new Set<ReturnType<typeof setTimeout>>();
  /** Offline-database work in order: recordings and mirror writes never overtake each other. */
  private storeQueue: Promise<unknown> = Promise.resolve();

  private uploadCondition = false;
  private uploadGeneration = 0;

  private pomodoroHandler: PomodoroMessageHandler | null = null;
  private prefetcher: SuggestionPrefetcher | null = null;
  /** Running activity the suggestions were last fetched for; undefined before the first. */
  private prefetchedFor: number | null | undefined = undefined;
  private notificationRevision = 0;
  private disposed = false;

  constructor(deps: TrackingControllerDeps) {
    this.deps = deps;
    this.now = deps.now ?? Date.now;
    this.recorder = new OfflineRecorder({
      store: deps.store,
      refreshPending: deps.refreshPending,
      newSegmentId: deps.newSegmentId,
    });
    this.channel = deps.createChannel({
      enabled: false,
      onMessage: (message) => this.handleMessage(message),
      onConnect: () => {
        this.deps.cache.invalidateDateCache();
        this.set({ isWebSocketConnected: true });
      },
      onDisconnect: () => this.set({ isWebSocketConnected: false }),
    });
    this.visibilitySource =
      deps.visibilitySource ?? (typeof document !== 'undefined' ? document : undefined);
    this.visibilitySource?.addEventListener('visibilitychange', this.handleVisibility);
    this.stopWatchingConnectivity = deps.connectivity.subscribe(() => this.connectivityChanged());
  }

  get state(): ReadonlySignal<TimeTrackingState> {
    return this.stateSignal;
  }

  get value(): TimeTrackingState {
    return this.stateSignal.peek();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** How often `refreshNotification` was asked; the desktop has no notification to rebuild. */
  get notificationRebuilds(): number {
    return this.notificationRevision;
  }

  /** Resolves when the offline-database work queued so far has ended. */
  async whenStoreIdle(): Promise<void> {
    let seen: Promise<unknown> | null = null;
    while (seen !== this.storeQueue) {
      seen = this.storeQueue;
      await seen;
    }
  }

  // Session

  /** Follows the authentication context: the signed-in flag and the user's id. */
  setSession(next: SessionInfo): void {
    if (this.disposed) return;
    const previous = this.session;
    const userId = next.signedIn ? next.userId : null;
    if (previous.signedIn === next.signedIn && previous.userId === userId) return;
    this.session = { signedIn: next.signedIn, userId };
    this.sessionGeneration += 1;
    this.intent = null;

    if (!next.signedIn) {
      this.loaded = false;
      this.prefetchedFor = undefined;
      this.set({ ...SIGNED_OUT_STATE });
    } else {
      this.loaded = false;
      this.set({ currentEntry: null, isLoading: true, error: null });
      void this.loadCurrent();
    }
    this.updateChannel();
    this.updatePoll();
    this.updateUpload(previous.signedIn && next.signedIn && previous.userId !== userId);
    if (next.signedIn) void this.deps.refreshPending(userId).catch(() => undefined);
  }

  private async loadCurrent(): Promise<void> {
    const generation = this.sessionGeneration;
    const userId = this.session.userId;
    let entry: TimeEntry | null;
    try {
      entry = await this.deps.api.getCurrentTracking();
    } catch {
      if (generation !== this.sessionGeneration || this.disposed) return;
      console.warn(`${LOG_PREFIX}Failed to load current tracking (backend may not be running)`);
      const mirror = await this.queued(() => this.recorder.readMirror(userId)).catch(() => null);
      entry = mirror ? entryFromMirror(mirror) : null;
    }
    if (generation !== this.sessionGeneration || this.disposed) return;
    this.loaded = true;
    this.set({ currentEntry: entry, isLoading: false, error: null });
    this.syncMirror();
  }

  // Operations

  startTracking(activityId: number): Promise<void> {
    return this.begin('start', activityId);
  }

  switchTracking(activityId: number): Promise<void> {
    return this.begin('switch', activityId);
  }

  async stopTracking(): Promise<void> {
    const previous = this.value.currentEntry;
    const at = this.now();
    this.intent = { activityId: null, at };
    this.pendingActions += 1;
    this.set({ currentEntry: null, isLoading: false, error: null });
    try {
      await this.record('stop', null, null, at);
    } catch (error) {
      if (isSessionExpired(error)) return;
      if (this.value.currentEntry === null) {
        this.set({ currentEntry: previous, error: failureText(error, FAILURE_MESSAGES.stop) });
      }
      throw error;
    } finally {
      this.actionEnded();
    }
  }

  async deleteTimeEntry(entryId: number): Promise<void> {
    try {
      await this.deps.api.deleteTimeEntry(entryId);
    } catch (error) {
      if (isSessionExpired(error)) return;
      this.set({ error: failureText(error, FAILURE_MESSAGES.delete) });
      throw error;
    }
    if (this.value.currentEntry?.id === entryId) this.set({ currentEntry: null });
  }

  async refreshCurrentTracking(): Promise<void> {
    const generation = this.sessionGeneration;
    let answer: TimeEntry | null;
    try {
      answer = await this.deps.api.getCurrentTracking();
    } catch (error) {
      if (isSessionExpired(error) || generation !== this.sessionGeneration) return;
      this.set({ error: failureText(error, FAILURE_MESSAGES.refresh) });
      throw error;
    }
    if (generation !== this.sessionGeneration) return;
    if (this.isStale(answer)) this.set({ error: null });
    else this.set({ currentEntry: answer, error: null });
  }

  clearError(): void {
    this.set({ error: null });
  }

  refreshNotification(): void {
    this.notificationRevision += 1;
  }

  wsSend(message: RealtimeMessage): void {
    this.channel.send(message);
  }

  /**
   * Stores the pomodoro engine's handler of its real-time messages. The returned release
   * empties the slot only while it still holds this handler.
   */
  setPomodoroHandler(handler: PomodoroMessageHandler): () => void {
    this.pomodoroHandler = handler;
    return () => {
      if (this.pomodoroHandler === handler) this.pomodoroHandler = null;
    };
  }

  get pomodoroHandlerSlot(): PomodoroMessageHandler | null {
    return this.pomodoroHandler;
  }

  /** Where the activity selector plugs in its suggestion prefetch; null removes it. */
  setSuggestionPrefetcher(prefetcher: SuggestionPrefetcher | null): void {
    this.prefetcher = prefetcher;
    this.prefetchedFor = undefined;
    this.maybePrefetch();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.sessionGeneration += 1;
    this.uploadGeneration += 1;
    this.stopWatchingConnectivity();
    this.visibilitySource?.removeEventListener('visibilitychange', this.handleVisibility);
    this.channel.dispose();
    this.stopPoll();
    for (const timer of this.confirmationTimers) clearTimeout(timer);
    this.confirmationTimers.clear();
    this.listeners.clear();
  }

  // Start, switch and stop

  private async begin(action: 'start' | 'switch', activityId: number): Promise<void> {
    const previous = this.value.currentEntry;
    const snapshot = this.snapshotOf(activityId);
    const at = this.now();
    this.intent = { activityId, at };
    const optimistic = this.optimisticEntry(activityId, snapshot, at);
    this.optimisticEntries.add(optimistic);
    this.pendingActions += 1;
    this.set({ currentEntry: optimistic, isLoading: false, error: null });
    const generation = this.sessionGeneration;
    const userId = this.session.userId;
    try {
      const { entry, offline } = await this.record(action, activityId, snapshot, at);
      if (userId !== null && generation === this.sessionGeneration) {
        try {
          this.deps.countTrackingStart?.(userId);
        } catch {
          // The nudge count is a hint; a storage failure must not fail the start.
        }
      }
      if (generation !== this.sessionGeneration || this.disposed) return;
      if (!this.hasMovedOn(activityId)) this.set({ currentEntry: entry });
      if (!offline) this.scheduleConfirmation(activityId, generation);
    } catch (error) {
      if (isSessionExpired(error)) return;
      if (generation === this.sessionGeneration && !this.hasMovedOn(activityId)) {
        this.set({
          currentEntry: previous,
          isLoading: false,
          error: failureText(error, FAILURE_MESSAGES[action]),
        });
      }
      throw error;
    } finally {
      this.actionEnded();
    }
  }

  private actionEnded(): void {
    this.pendingActions -= 1;
    this.syncMirror();
  }

  /** The user has moved on when something other than `activityId` now runs, or nothing does. */
  private hasMovedOn(activityId: number): boolean {
    return runningActivity(this.value.currentEntry) !== activityId;
  }

  private scheduleConfirmation(activityId: number, generation: number): void {
    const timer = setTimeout(() => {
      this.confirmationTimers.delete(timer);
      void this.deps.api.getCurrentTracking().then(
        (answer) => {
          if (generation !== this.sessionGeneration || this.disposed) return;
          if (this.hasMovedOn(activityId) || this.isStale(answer)) return;
          this.set({ currentEntry: answer });
        },
        () => undefined,
      );
    }, CONFIRMATION_DELAY_MS);
    this.confirmationTimers.add(timer);
  }

  /** Calls the service, or records locally when it cannot be reached. */
  private async record(
    action: Action,
    activityId: number | null,
    snapshot: ActivitySnapshot | null,
    at: number,
  ): Promise<{ entry: TimeEntry | null; offline: boolean }> {
    if (this.deps.connectivity.isOnline()) {
      try {
        return { entry: await this.callService(action, activityId), offline: false };
      } catch (error) {
        if (isSessionExpired(error) || !isNetworkError(error)) throw error;
        this.deps.connectivity.markServiceReachable(false);
      }
    }
    return { entry: await this.recordLocally(action, activityId, snapshot, at), offline: true };
  }

  private async callService(action: Action, activityId: number | null): Promise<TimeEntry | null> {
    const { api } = this.deps;
    if (action === 'start') return api.startTracking(activityId!);
    if (action === 'switch') return (await api.switchTracking(activityId!)).new_entry;
    await api.stopTracking();
    return null;
  }

  private recordLocally(
    action: Action,
    activityId: number | null,
    snapshot: ActivitySnapshot | null,
    at: number,
  ): Promise<TimeEntry | null> {
    const userId = this.session.userId;
    return this.queued(async () => {
      if (action === 'stop') {
        await this.recorder.recordStop(userId, at);
        return null;
      }
      return this.recorder.recordStart(userId, activityId!, snapshot!, at);
    });
  }

  private snapshotOf(activityId: number): ActivitySnapshot {
    const activity = this.deps.cache.value.activities.find((a) => a.id === activityId);
    return {
      name: activity?.name ?? UNKNOWN_ACTIVITY_NAME,
      icon: activity?.icon ?? null,
      icon_color: activity?.icon_color ?? null,
    };
  }

  private optimisticEntry(activityId: number, snapshot: ActivitySnapshot, at: number): TimeEntry {
    const now = new Date(at).toISOString();
    return {
      id: UNCONFIRMED_ENTRY_ID,
      activity_id: activityId,
      activity_name: snapshot.name,
      activity_icon: snapshot.icon,
      activity_icon_color: snapshot.icon_color,
      start_time: now,
      today_start_time: now,
      created_at: now,
      updated_at: now,
      end_time: null,
      duration: null,
      is_active: true,
    };
  }

  // Reports about the current entry

  /** A report within the staleness window that contradicts the user's last action. */
  private isStale(report: TimeEntry | null): boolean {
    const intent = this.intent;
    if (!intent || this.now() - intent.at >= STALENESS_WINDOW_MS) return false;
    return runningActivity(report) !== intent.activityId;
  }

  private readonly handleVisibility = (): void => {
    if (this.visibilitySource?.visibilityState !== 'visible') return;
    if (!this.session.signedIn || this.disposed) return;
    const generation = this.sessionGeneration;
    void (async () => {
      try {
        await this.deps.cache.fetchTimeEntriesByDate(localDateText(this.now()), true);
      } catch {
        // The timeline reloads on its own later; the current entry matters more.
      }
      try {
        const answer = await this.deps.api.getCurrentTracking();
        if (generation !== this.sessionGeneration || this.disposed) return;
        if (this.isStale(answer)) this.set({ error: null });
        else this.set({ currentEntry: answer, error: null });
      } catch {
        // The poll and the channel catch up.
      }
    })();
  };

  private updatePoll(): void {
    const running = this.session.signedIn && runningActivity(this.value.currentEntry) !== null;
    if (running && this.pollTimer === null && !this.disposed) {
      this.pollTimer = setInterval(() => this.poll(), POLL_INTERVAL_MS);
    } else if (!running) {
      this.stopPoll();
    }
  }

  private stopPoll(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  private poll(): void {
    const generation = this.sessionGeneration;
    this.deps.api.getCurrentTracking().then(
      (answer) => {
        if (generation !== this.sessionGeneration || this.disposed) return;
        if (this.isStale(answer) || sameReport(answer, this.value.currentEntry)) return;
        this.set({ currentEntry: answer });
      },
      () => undefined,
    );
  }

  // Connectivity, channel and upload

  private connectivityChanged(): void {
    if (this.disposed) return;
    this.updateChannel();
    this.updateUpload(false);
    this.maybePrefetch();
  }

  private updateChannel(): void {
    const enabled = this.session.signedIn && !this.deps.connectivity.isForcedOffline();
    this.channel.setEnabled(enabled);
    if (this.value.isWebSocketConnected !== this.channel.connected) {
      this.set({ isWebSocketConnected: this.channel.connected });
    }
  }

  private updateUpload(userChanged: boolean): void {
    const condition = this.session.signedIn && this.deps.connectivity.isOnline();
    const rising = condition && !this.uploadCondition;
    if (!condition || userChanged) this.uploadGeneration += 1;
    this.uploadCondition = condition;
    if (rising || (condition && userChanged)) void this.upload();
  }

  private async upload(): Promise<void> {
    const generation = this.uploadGeneration;
    const userId = this.session.userId;
    // Recordings still being written belong in this upload.
    await this.whenStoreIdle();
    if (generation !== this.uploadGeneration || this.disposed) return;
    let result: OfflineSyncResult;
    try {
      result = await this.deps.syncOfflineSegments(userId);
    } catch {
      return;
    }
    if (generation !== this.uploadGeneration || this.disposed || !result.synced) return;
    if (!this.isStale(result.currentEntry)) this.set({ currentEntry: result.currentEntry });
    this.deps.cache.invalidateDateCache();
    void this.deps.cache.fetchActivities(true).catch(() => undefined);
  }

  // Mirror

  /** Keeps the offline mirror equal to the running entry the service knows of. */
  private syncMirror(): void {
    if (!this.session.signedIn || !this.loaded || this.disposed) return;
    // While an action waits for its outcome the mirror keeps the entry that ran before it:
    // a local recording after a failed request needs that entry to close it.
    if (this.pendingActions > 0) return;
    const entry = this.value.currentEntry;
    if (entry && this.optimisticEntries.has(entry)) return;
    const userId = this.session.userId;
    const at = this.now();
    void this.queued(async () => {
      if (entry && entry.is_active) {
        await this.recorder.writeMirror(mirrorFromEntry(entry, userId, at));
      } else {
        await this.recorder.deleteMirror();
      }
    }).catch(() => undefined);
  }

  private queued<T>(work: () => Promise<T>): Promise<T> {
    const result = this.storeQueue.then(work, work);
    this.storeQueue = result.catch(() => undefined);
    return result;
  }

  // Real-time messages

  private handleMessage(message: RealtimeMessage): void {
    if (this.disposed) return;
    const current = this.value.currentEntry;
    switch (message.type) {
      case 'tracking_started':
        this.set({ currentEntry: asEntry(message.entry), error: null });
        this.afterRemoteChange();
        break;
      case 'tracking_stopped':
        this.set({ currentEntry: null, error: null });
        this.addTodayPart(asEntry(message.entry));
        this.afterRemoteChange();
        break;
      case 'tracking_switched':
        this.set({ currentEntry: asEntry(message.new_entry), error: null });
        this.addTodayPart(asEntry(message.old_entry));
        this.afterRemoteChange();
        break;
      case 'current_state':
        this.set({ currentEntry: asEntry(message.entry), isLoading: false, error: null });
        break;
      case 'entry_deleted':
        if (current && current.id === message.entry_id) this.set({ currentEntry: null });
        this.afterRemoteChange();
        break;
      case 'entry_activity_replaced': {
        const entry = asEntry(message.entry);
        const merged = asIdList(message.merged_entry_ids);
        if (current && entry && (merged.includes(current.id) || current.id === entry.id)) {
          this.set({ currentEntry: entry });
        }
        this.afterRemoteChange();
        break;
      }
      case 'entry_split': {
        const second = asEntry(message.second_entry);
        if (second && second.is_active) this.set({ currentEntry: second });
        this.afterRemoteChange();
        break;
      }
      case 'entries_adjusted':
        this.replaceIfListed(asEntry(message.entry), asIdList(message.removed_entry_ids));
        this.afterRemoteChange();
        break;
      case 'entry_created':
        this.replaceIfListed(asEntry(message.entry), asIdList(message.merged_entry_ids));
        this.afterRemoteChange();
        break;
      case 'error':
        this.set({ error: typeof message.message === 'string' ? message.message : null });
        break;
      case 'pomodoro_state':
      case 'pomodoro_state_changed':
        this.pomodoroHandler?.(message);
        break;
      default:
        console.warn(`${LOG_PREFIX}Unknown WebSocket message type`, message);
    }
  }

  private replaceIfListed(entry: TimeEntry | null, ids: number[]): void {
    const current = this.value.currentEntry;
    if (!current || !ids.includes(current.id)) return;
    this.set({ currentEntry: entry && entry.is_active ? entry : null });
  }

  private addTodayPart(entry: TimeEntry | null): void {
    if (!entry) return;
    const seconds = finishedEntrySecondsToday(entry, localDayStart(this.now()));
    if (seconds !== null) this.deps.cache.addTrackedTimeToActivity(entry.activity_id, seconds);
  }

  private afterRemoteChange(): void {
    this.deps.cache.invalidateDateCache();
    void this.deps.cache.fetchActivities(true).catch(() => undefined);
  }

  // State

  private set(changes: Partial<TimeTrackingState>): void {
    if (this.disposed) return;
    const before = this.stateSignal.peek();
    const next = { ...before, ...changes };
    if (
      next.currentEntry === before.currentEntry &&
      next.isLoading === before.isLoading &&
      next.error === before.error &&
      next.isWebSocketConnected === before.isWebSocketConnected
    ) {
      return;
    }
    this.stateSignal.value = next;
    if (next.currentEntry !== before.currentEntry) {
      this.updatePoll();
      this.syncMirror();
      this.maybePrefetch();
    }
    for (const listener of [...this.listeners]) listener(next);
  }

  private maybePrefetch(): void {
    if (!this.prefetcher || !this.session.signedIn || !this.deps.connectivity.isOnline()) return;
    const running = runningActivity(this.value.currentEntry);
    if (running === this.prefetchedFor) return;
    this.prefetchedFor = running;
    try {
      this.prefetcher(running);
    } catch (error) {
      console.warn(`${LOG_PREFIX}Suggestion prefetch failed`, error);
    }
  }
}
