// What a start, switch or stop leaves in the offline database while the
// service cannot be reached, and the mirror of the running entry that lets a
// window started without the service show what runs.
import {
  newSegmentId,
  type ActiveSegmentMirror,
  type ActivitySnapshot,
  type OfflineSegment,
  type OfflineStore,
} from '../services/offlineStore';
import { MetaKeys } from '../services/storageKeys';
import type { TimeEntry } from './records';

/** A second start or switch this soon after an offline one re-targets it instead of splitting. */
export const RETARGET_WINDOW_MS = 1_000;

/** Placeholder id of a running entry the service has not confirmed. */
export const UNCONFIRMED_ENTRY_ID = -1;

export type RecorderStore = Pick<
  OfflineStore,
  'allSegments' | 'putSegment' | 'getMeta' | 'putMeta' | 'deleteMeta'
>;

export interface OfflineRecorderDeps {
  store: RecorderStore;
  /** Recounts the user's pending segments for the sync status. */
  refreshPending(userId: number | null): Promise<void>;
  newSegmentId?: () => string;
}

function iso(ms: number): string {
  return new Date(ms).toISOString();
}

export function snapshotOfEntry(entry: TimeEntry): ActivitySnapshot {
  return {
    name: entry.activity_name,
    icon: entry.activity_icon ?? null,
    icon_color: entry.activity_icon_color ?? null,
  };
}

/** The mirror of a running entry; an unconfirmed entry was recorded here, not by the service. */
export function mirrorFromEntry(
  entry: TimeEntry,
  userId: number | null,
  nowMs: number,
): ActiveSegmentMirror {
  const unconfirmed = entry.id === UNCONFIRMED_ENTRY_ID;
  return {
    user_id: userId,
    server_id: unconfirmed ? null : entry.id,
    activity_scoped_id: entry.activity_id,
    activity_snapshot: snapshotOfEntry(entry),
    start_time: entry.start_time,
    today_start_time: entry.today_start_time ?? null,
    origin: unconfirmed ? 'local' : 'server',
    mirrored_at: iso(nowMs),
  };
}

export function entryFromMirror(mirror: ActiveSegmentMirror): TimeEntry {
  return {
    id: mirror.server_id ?? UNCONFIRMED_ENTRY_ID,
    activity_id: mirror.activity_scoped_id,
    activity_name: mirror.activity_snapshot.name,
    activity_icon: mirror.activity_snapshot.icon,
    activity_icon_color: mirror.activity_snapshot.icon_color,
    start_time: mirror.start_time,
    today_start_time: mirror.today_start_time,
    end_time: null,
    duration: null,
    is_active: true,
    created_at: mirror.start_time,
    updated_at: mirror.mirrored_at,
  };
}

function isMirror(value: unknown): value is ActiveSegmentMirror {
  if (value === null || typeof value !== 'object') return false;
  const mirror = value as Partial<ActiveSegmentMirror>;
  return (
    typeof mirror.activity_scoped_id === 'number' &&
    typeof mirror.start_time === 'string' &&
    mirror.activity_snapshot !== null &&
    typeof mirror.activity_snapshot === 'object'
  );
}

export class OfflineRecorder {
  private readonly store: RecorderStore;
  private readonly newId: () => string;

  constructor(private readonly deps: OfflineRecorderDeps) {
    this.store = deps.store;
    this.newId = deps.newSegmentId ?? newSegmentId;
  }

  /** The stored mirror when it belongs to `userId`. */
  async readMirror(userId: number | null): Promise<ActiveSegmentMirror | null> {
    const mirror = await this.store.getMeta<unknown>(MetaKeys.activeSegment);
    if (!isMirror(mirror) || mirror.user_id !== userId) return null;
    return mirror;
  }

  writeMirror(mirror: ActiveSegmentMirror): Promise<void> {
    return this.store.putMeta(MetaKeys.activeSegment, mirror);
  }

  deleteMirror(): Promise<void> {
    return this.store.deleteMeta(MetaKeys.activeSegment);
  }

  /** Records a start or switch made at `nowMs`; returns the running entry to show. */
  async recordStart(
    userId: number | null,
    activityId: number,
    snapshot: ActivitySnapshot,
    nowMs: number,
  ): Promise<TimeEntry> {
    const open = await this.ensureOpenSegment(userId);
    const now = iso(nowMs);

    if (
      open &&
      open.server_id === null &&
      nowMs - Date.parse(open.start_time) < RETARGET_WINDOW_MS
    ) {
      // A quick second choice corrects the first instead of leaving a sliver behind.
      await this.store.putSegment({
        ...open,
        activity_scoped_id: activityId,
        activity_snapshot: snapshot,
      });
      const mirror = this.localMirror(userId, activityId, snapshot, open.start_time, now);
      await this.writeMirror(mirror);
      await this.markOfflineSince(open.start_time);
      await this.deps.refreshPending(userId);
      return entryFromMirror(mirror);
    }

    if (open) await this.store.putSegment({ ...open, end_time: now });
    await this.store.putSegment({
      client_id: this.newId(),
      user_id: userId,
      activity_scoped_id: activityId,
      activity_snapshot: snapshot,
      start_time: now,
      end_time: null,
      status: 'pending',
      server_id: null,
      origin: 'local',
    });
    await this.markOfflineSince(now);
    const mirror = this.localMirror(userId, activityId, snapshot, now, now);
    await this.writeMirror(mirror);
    await this.deps.refreshPending(userId);
    return entryFromMirror(mirror);
  }

  /** Records a stop made at `nowMs`. */
  async recordStop(userId: number | null, nowMs: number): Promise<void> {
    const open = await this.ensureOpenSegment(userId);
    const now = iso(nowMs);
    if (open) await this.store.putSegment({ ...open, end_time: now });
    await this.markOfflineSince(now);
    await this.deleteMirror();
    await this.deps.refreshPending(userId);
  }

  /**
   * The user's open pending segment. Without one, an entry the service started before the
   * connection was lost (known only from the mirror) becomes one, so its end is not lost.
   */
  async ensureOpenSegment(userId: number | null): Promise<OfflineSegment | null> {
    const open = (await this.store.allSegments())
      .filter(
        (segment) =>
          segment.user_id === userId && segment.end_time === null && segment.status === 'pending',
      )
      .sort((a, b) => Date.parse(b.start_time) - Date.parse(a.start_time))[0];
    if (open) return open;
    const mirror = await this.readMirror(userId);
    if (!mirror) return null;
    const segment: OfflineSegment = {
      client_id: this.newId(),
      user_id: userId,
      activity_scoped_id: mirror.activity_scoped_id,
      activity_snapshot: mirror.activity_snapshot,
      start_time: mirror.start_time,
      end_time: null,
      status: 'pending',
      server_id: mirror.server_id,
      origin: 'local',
    };
    await this.store.putSegment(segment);
    return segment;
  }

  private localMirror(
    userId: number | null,
    activityId: number,
    snapshot: ActivitySnapshot,
    startTime: string,
    now: string,
  ): ActiveSegmentMirror {
    return {
      user_id: userId,
      server_id: null,
      activity_scoped_id: activityId,
      activity_snapshot: snapshot,
      start_time: startTime,
      today_start_time: null,
      origin: 'local',
      mirrored_at: now,
    };
  }

  /** The first offline recording since the last complete upload marks when offline began. */
  private async markOfflineSince(instant: string): Promise<void> {
    const stored = await this.store.getMeta<string>(MetaKeys.offlineSince);
    if (stored === null || stored === undefined) {
      await this.store.putMeta(MetaKeys.offlineSince, instant);
    }
  }
}
