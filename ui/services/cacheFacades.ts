// The activities and areas as screens use them: the data cache plus the
// messages the user sees, and a refresh when the window comes back into view.
import { signal, type ReadonlySignal } from '@preact/signals';
import type {
  Activity,
  ActivityDeleteMode,
  ActivityRequest,
  ActivityUpdateRequest,
  Area,
  AreaRequest,
  AreaUpdateRequest,
  ReorderActivitiesResult,
  ReorderAreasResult,
} from '../tracking/records';
import { ServiceError, isSessionExpired } from './apiErrors';
import type { DataCache } from './dataCache';

/** A window that returns into view reloads stale activities only after this pause. */
export const VISIBLE_REFETCH_MIN_INTERVAL_MS = 5_000;

export type ToastVariant = 'info' | 'success' | 'error';
export type ShowToast = (message: string, variant?: ToastVariant) => void;

export interface FacadeDeps {
  cache: DataCache;
  session: { getAccessToken(): string | null };
  showToast: ShowToast;
  /** Source of "visibilitychange"; the document by default. */
  visibilitySource?: Document;
  now?: () => number;
}

function messageOf(err: unknown, fallback: string): string {
  return err instanceof Error && err.message ? err.message : fallback;
}

function carriesFieldErrors(err: unknown): boolean {
  return err instanceof ServiceError && err.fieldErrors !== undefined;
}

function carriesEntryCount(err: unknown): boolean {
  return err instanceof ServiceError && err.fieldErrors?.time_entry_count !== undefined;
}

export class ActivitiesFacade {
  private readonly syncingSignal = signal(false);
  private lastFetchAt = 0;
  private readonly now: () => number;
  private readonly visibilitySource: Document | undefined;

  constructor(private readonly deps: FacadeDeps) {
    this.now = deps.now ?? Date.now;
    this.visibilitySource =
      deps.visibilitySource ?? (typeof document !== 'undefined' ? document : undefined);
    this.visibilitySource?.addEventListener('visibilitychange', this.handleVisibility);
    if (deps.session.getAccessToken()) {
      deps.cache.fetchActivities().then(
        () => (this.lastFetchAt = this.now()),
        (err: unknown) => {
          if (!isSessionExpired(err)) {
            deps.showToast(messageOf(err, 'Failed to load activities'), 'error');
          }
        },
      );
    }
  }

  get activities(): Activity[] {
    return this.deps.cache.value.activities;
  }

  /** True while a visible (non-silent) refetch runs. */
  get isSyncing(): ReadonlySignal<boolean> {
    return this.syncingSignal;
  }

  async refetchActivities(silent = true, force = false): Promise<void> {
    if (!this.deps.session.getAccessToken()) return;
    if (!silent) this.syncingSignal.value = true;
    try {
      await this.deps.cache.fetchActivities(force);
      this.lastFetchAt = this.now();
    } catch (err) {
      console.error('Failed to refetch activities:', messageOf(err, String(err)));
    } finally {
      this.lastFetchAt = Math.max(this.lastFetchAt, this.deps.cache.value.lastSyncAt);
      this.syncingSignal.value = false;
    }
  }

  async addActivity(data: ActivityRequest): Promise<Activity> {
    try {
      const created = await this.deps.cache.addActivity(data);
      this.deps.showToast('Activity created', 'success');
      return created;
    } catch (err) {
      this.reportFailure(err, 'Failed to create activity', carriesFieldErrors);
      throw err;
    }
  }

  async updateActivity(id: number, changes: ActivityUpdateRequest): Promise<Activity> {
    try {
      const updated = await this.deps.cache.updateActivity(id, changes);
      this.deps.showToast('Activity updated', 'success');
      return updated;
    } catch (err) {
      this.reportFailure(err, 'Failed to update activity', carriesFieldErrors);
      throw err;
    }
  }

  async deleteActivity(id: number, mode: ActivityDeleteMode = 'check'): Promise<void> {
    try {
      await this.deps.cache.deleteActivity(id, mode);
      this.deps.showToast(
        mode === 'soft' ? 'Activity removed (history kept)' : 'Activity deleted',
        'success',
      );
    } catch (err) {
      // A refusal naming the entry count is answered by the screen's keep-or-delete choice.
      this.reportFailure(err, 'Failed to delete activity', carriesEntryCount);
      throw err;
    }
  }

  async reorderActivity(
    id: number,
    newParentId: number | null,
    newOrder: number,
  ): Promise<ReorderActivitiesResult> {
    try {
      const result = await this.deps.cache.reorderActivity(id, newParentId, newOrder);
      if (result.rebalanced) this.deps.showToast('Activity reordered (rebalanced)', 'success');
      return result;
    } catch (err) {
      this.reportFailure(err, 'Failed to reorder activity', () => false);
      throw err;
    }
  }

  dispose(): void {
    this.visibilitySource?.removeEventListener('visibilitychange', this.handleVisibility);
  }

  private reportFailure(err: unknown, fallback: string, shownElsewhere: (err: unknown) => boolean) {
    if (isSessionExpired(err) || shownElsewhere(err)) return;
    this.deps.showToast(messageOf(err, fallback), 'error');
  }

  private readonly handleVisibility = (): void => {
    if (this.visibilitySource?.visibilityState !== 'visible') return;
    if (!this.deps.session.getAccessToken()) return;
    if (this.now() - this.lastFetchAt <= VISIBLE_REFETCH_MIN_INTERVAL_MS) return;
    void this.refetchActivities(false, false);
  };
}

export class AreasFacade {
  constructor(private readonly deps: Omit<FacadeDeps, 'visibilitySource' | 'now'>) {
    if (deps.session.getAccessToken()) {
      deps.cache.fetchAreas().catch((err: unknown) => {
        if (!isSessionExpired(err)) deps.showToast(messageOf(err, 'Failed to load areas'), 'error');
      });
    }
  }

  get areas(): Area[] {
    return this.deps.cache.value.areas;
  }

  async addArea(data: AreaRequest): Promise<Area> {
    try {
      const created = await this.deps.cache.addArea(data);
      this.deps.showToast('Area created', 'success');
      return created;
    } catch (err) {
      this.reportFailure(err, 'Failed to create area', carriesFieldErrors);
      throw err;
    }
  }

  async updateArea(id: number, changes: AreaUpdateRequest): Promise<Area> {
    try {
      const updated = await this.deps.cache.updateArea(id, changes);
      this.deps.showToast('Area updated', 'success');
      return updated;
    } catch (err) {
      this.reportFailure(err, 'Failed to update area', carriesFieldErrors);
      throw err;
    }
  }

  /** A refusal is passed on for the screen to word. */
  async deleteArea(id: number): Promise<void> {
    await this.deps.cache.deleteArea(id);
    this.deps.showToast('Area deleted', 'success');
  }

  async reorderArea(id: number, newIndex: number): Promise<ReorderAreasResult> {
    try {
      return await this.deps.cache.reorderArea(id, newIndex);
    } catch (err) {
      this.reportFailure(err, 'Failed to reorder area', () => false);
      throw err;
    }
  }

  dispose(): void {}

  private reportFailure(err: unknown, fallback: string, shownElsewhere: (err: unknown) => boolean) {
    if (isSessionExpired(err) || shownElsewhere(err)) return;
    this.deps.showToast(messageOf(err, fallback), 'error');
  }
}
