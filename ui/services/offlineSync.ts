// Uploading what was tracked offline, and the status the screens show for it.
import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import type { TimeEntry } from '../tracking/records';
import type { ApiClient } from './apiClient';
import type { OfflineUploadOpenSegment, OfflineUploadSegment } from './apiTypes';
import type { OfflineSegment, OfflineStore } from './offlineStore';
import { MetaKeys } from './storageKeys';

export interface SyncStatusState {
  /** Pending segments of the signed-in user. */
  pending: number;
  syncing: boolean;
  /** Segments applied by the last successful upload. */
  lastSyncedCount: number;
  /** Time of that upload, milliseconds since the epoch; 0 before the first. */
  lastSyncedAt: number;
}

type StatusListener = (state: SyncStatusState) => void;

/** How many changes wait and whether an upload runs; listeners hear only real changes. */
export class SyncStatus {
  private readonly stateSignal: Signal<SyncStatusState> = signal({
    pending: 0,
    syncing: false,
    lastSyncedCount: 0,
    lastSyncedAt: 0,
  });
  private readonly listeners = new Set<StatusListener>();

  constructor(private readonly store: OfflineStore) {}

  get state(): ReadonlySignal<SyncStatusState> {
    return this.stateSignal;
  }

  get value(): SyncStatusState {
    return this.stateSignal.peek();
  }

  setSyncing(syncing: boolean): void {
    this.update({ syncing });
  }

  setLastSynced(count: number, time: number): void {
    this.update({ lastSyncedCount: count, lastSyncedAt: time, syncing: false });
  }

  async refreshPending(userId: number | null): Promise<void> {
    try {
      const pending = await this.store.pendingSegments();
      this.update({ pending: pending.filter((segment) => segment.user_id === userId).length });
    } catch {
      // The count stays as it was.
    }
  }

  subscribe(listener: StatusListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  dispose(): void {
    this.listeners.clear();
  }

  private update(changes: Partial<SyncStatusState>): void {
    const current = this.stateSignal.peek();
    const next = { ...current, ...changes };
    const changed = (Object.keys(next) as (keyof SyncStatusState)[]).some(
      (key) => next[key] !== current[key],
    );
    if (!changed) return;
    this.stateSignal.value = next;
    for (const listener of [...this.listeners]) listener(next);
  }
}

export interface OfflineSyncResult {
  synced: boolean;
  /** The service's running entry after the upload, or null. */
  currentEntry: TimeEntry | null;
}

export interface OfflineUploaderDeps {
  api: Pick<ApiClient, 'syncOffline'>;
  store: OfflineStore;
  connectivity: { isOnline(): boolean };
  status: SyncStatus;
}

const NOT_SYNCED: OfflineSyncResult = { synced: false, currentEntry: null };

/** Uploads this window's pending segments; one upload at a time per window. */
export class OfflineUploader {
  private running = false;

  constructor(private readonly deps: OfflineUploaderDeps) {}

  get isRunning(): boolean {
    return this.running;
  }

  async syncOfflineSegments(userId: number | null): Promise<OfflineSyncResult> {
    const { api, store, connectivity, status } = this.deps;
    if (this.running || !connectivity.isOnline()) return NOT_SYNCED;
    this.running = true;
    try {
      const pending = await store.pendingSegments();
      const mine = pending.filter((segment) => segment.user_id === userId);
      if (mine.length === 0) {
        if (pending.length === 0) await store.deleteMeta(MetaKeys.offlineSince);
        await status.refreshPending(userId);
        return NOT_SYNCED;
      }

      status.setSyncing(true);
      const open = mine.find((segment) => segment.end_time === null) ?? null;
      const closed = mine.filter(
        (segment): segment is OfflineSegment & { end_time: string } => segment.end_time !== null,
      );
      const uploaded = open ? [...closed, open] : closed;
      const offlineSince = await store.getMeta<string>(MetaKeys.offlineSince);
      const now = new Date().toISOString();

      let answer;
      try {
        answer = await api.syncOffline({
          segments: closed.map((segment): OfflineUploadSegment => ({
            client_id: segment.client_id,
            server_id: segment.server_id,
            activity_id: segment.activity_scoped_id,
            start_time: segment.start_time,
            end_time: segment.end_time,
          })),
          open_segment: open
            ? ({
                client_id: open.client_id,
                server_id: open.server_id,
                activity_id: open.activity_scoped_id,
                start_time: open.start_time,
              } satisfies OfflineUploadOpenSegment)
            : null,
          offline_since: offlineSince,
          offline_until: now,
          client_now: now,
        });
      } catch {
        // The segments stay pending for the next trigger.
        return NOT_SYNCED;
      }

      const applied = new Set(Array.isArray(answer?.applied) ? answer.applied : []);
      let count = 0;
      for (const segment of uploaded) {
        if (!applied.has(segment.client_id)) continue;
        await store.deleteSegment(segment.client_id);
        count += 1;
      }
      // offlineSince marks the start of everything still waiting, whoever recorded it.
      const othersWaiting = pending.length > mine.length;
      if (count === mine.length && !othersWaiting) await store.deleteMeta(MetaKeys.offlineSince);

      status.setLastSynced(count, Date.now());
      await status.refreshPending(userId);
      return { synced: true, currentEntry: answer?.current_entry ?? null };
    } finally {
      this.running = false;
      status.setSyncing(false);
    }
  }
}
