// The window's one in-memory copy of what was loaded from the service. It
// decides when a load is needed, merges concurrent loads of a day, applies
// edits at once and rolls them back on failure, and keeps the reference lists
// in the offline database so that a start without the service still shows them.
import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { collectDescendants } from '../tracking/activityTree';
import type {
  Activity,
  ActivityDeleteMode,
  ActivityRequest,
  ActivityUpdateRequest,
  Area,
  AreaRequest,
  AreaUpdateRequest,
  CalendarDay,
  ReorderActivitiesResult,
  ReorderAreasResult,
  Tile,
  TimeEntry,
} from '../tracking/records';
import { addSecondsToTrackedTime } from '../tracking/trackedTime';
import type {
  PercentageBase,
  PeriodActivity,
  PeriodType,
  StatisticsGroupBy,
  StatisticsResult,
} from '../stats/records';
import { weekStartDay as localeWeekStartDay } from '../stats/periods/weekStart';
import type { ApiClient } from './apiClient';
import { isSessionExpired } from './apiErrors';
import type { OfflineStore } from './offlineStore';
import { MetaKeys, type MetaKey } from './storageKeys';

/** A loaded value is fresh for this long after its load. */
export const CACHE_FRESHNESS_MS = 300_000;

/** A copy of a reference list in the offline database. */
export interface RefSnapshot<T> {
  /** Whose data it is; null when no user record was stored. */
  user_id: number | null;
  data: T[];
  saved_at: string;
}

export interface DataCacheState {
  activities: Activity[];
  areas: Area[];
  tilePositions: Tile[];
  activitiesByDate: Record<CalendarDay, PeriodActivity[]>;
  activitiesByWeek: Record<CalendarDay, PeriodActivity[]>;
  activitiesByMonth: Record<CalendarDay, PeriodActivity[]>;
  timeEntriesByDate: Record<CalendarDay, TimeEntry[]>;
  statisticsCache: Record<string, StatisticsResult>;
  isLoadingActivities: boolean;
  isLoadingAreas: boolean;
  isLoadingTilePositions: boolean;
  isLoadingDateData: Record<string, boolean>;
  isLoadingTimeEntries: Record<CalendarDay, boolean>;
  isLoadingStatistics: Record<string, boolean>;
  activitiesFetchedAt: number | null;
  areasFetchedAt: number | null;
  tilePositionsFetchedAt: number | null;
  dateDataFetchedAt: Record<string, number>;
  /** When the request that loaded a day's entries was started. */
  timeEntriesFetchedAt: Record<CalendarDay, number>;
  statisticsFetchedAt: Record<string, number>;
  lastSyncAt: number;
}

export function initialDataCacheState(): DataCacheState {
  return {
    activities: [],
    areas: [],
    tilePositions: [],
    activitiesByDate: {},
    activitiesByWeek: {},
    activitiesByMonth: {},
    timeEntriesByDate: {},
    statisticsCache: {},
    isLoadingActivities: false,
    isLoadingAreas: false,
    isLoadingTilePositions: false,
    isLoadingDateData: {},
    isLoadingTimeEntries: {},
    isLoadingStatistics: {},
    activitiesFetchedAt: null,
    areasFetchedAt: null,
    tilePositionsFetchedAt: null,
    dateDataFetchedAt: {},
    timeEntriesFetchedAt: {},
    statisticsFetchedAt: {},
    lastSyncAt: 0,
  };
}

export interface StatisticsParams {
  groupBy: StatisticsGroupBy;
  periodType: PeriodType;
  date?: CalendarDay | null;
  startDate?: CalendarDay | null;
  endDate?: CalendarDay | null;
  weekStartDay?: number | null;
  percentageBase?: PercentageBase | null;
}

/** The key of a statistics result: six parts, each as passed or empty, joined by "-". */
export function statisticsKey(params: Omit<StatisticsParams, 'weekStartDay'>): string {
  return [
    params.groupBy,
    params.periodType,
    params.date ?? '',
    params.startDate ?? '',
    params.endDate ?? '',
    params.percentageBase ?? '',
  ].join('-');
}

export type PeriodKind = 'date' | 'week' | 'month';

export function periodKey(kind: PeriodKind, date: CalendarDay): string {
  return `${kind}-${date}`;
}

export interface DataCacheDeps {
  api: Pick<
    ApiClient,
    | 'listActivities'
    | 'listAreas'
    | 'getTilePositions'
    | 'getActivitiesByDate'
    | 'getActivitiesByWeek'
    | 'getActivitiesByMonth'
    | 'getTimeEntriesByDate'
    | 'getStatistics'
    | 'createActivity'
    | 'updateActivity'
    | 'deleteActivity'
    | 'reorderActivity'
    | 'createArea'
    | 'updateArea'
    | 'deleteArea'
    | 'reorderArea'
    | 'saveTilePositions'
  >;
  session: { getAccessToken(): string | null; currentUserId(): number | null };
  store: OfflineStore;
  connectivity: { isOnline(): boolean };
  weekStartDay?: () => number;
  now?: () => number;
}

type ListName = 'activities' | 'areas' | 'tilePositions';

const LIST_FIELDS = {
  activities: {
    loading: 'isLoadingActivities',
    fetchedAt: 'activitiesFetchedAt',
    snapshot: MetaKeys.refActivities,
  },
  areas: { loading: 'isLoadingAreas', fetchedAt: 'areasFetchedAt', snapshot: MetaKeys.refAreas },
  tilePositions: {
    loading: 'isLoadingTilePositions',
    fetchedAt: 'tilePositionsFetchedAt',
    snapshot: MetaKeys.refTiles,
  },
} as const;

const PERIOD_FIELDS = {
  date: 'activitiesByDate',
  week: 'activitiesByWeek',
  month: 'activitiesByMonth',
} as const;

/** Empties what depends on the activity list's shape for a period. */
const NO_PERIOD_DATA = {
  activitiesByDate: {},
  activitiesByWeek: {},
  activitiesByMonth: {},
  dateDataFetchedAt: {},
} satisfies Partial<DataCacheState>;

/** Empties every date-keyed and statistics map. */
const NO_DATED_DATA = {
  ...NO_PERIOD_DATA,
  timeEntriesByDate: {},
  timeEntriesFetchedAt: {},
  statisticsCache: {},
  statisticsFetchedAt: {},
} satisfies Partial<DataCacheState>;

function without<T>(record: Record<string, T>, key: string): Record<string, T> {
  const copy = { ...record };
  delete copy[key];
  return copy;
}

function dedupeTiles(positions: readonly Tile[]): Tile[] {
  const byActivity = new Map<number, Tile>();
  for (const tile of positions) byActivity.set(tile.activityId, tile);
  const order: number[] = [];
  for (const tile of positions) if (!order.includes(tile.activityId)) order.push(tile.activityId);
  return order.map((id) => byActivity.get(id)!);
}

export class DataCache {
  private readonly stateSignal: Signal<DataCacheState> = signal(initialDataCacheState());
  private readonly pendingEntries = new Map<CalendarDay, Promise<TimeEntry[]>>();
  private readonly background = new Set<Promise<unknown>>();
  /** Bumped by clearCache, so that loads begun before it do not write into the cleared cache. */
  private epoch = 0;
  private readonly now: () => number;
  private readonly weekStartDay: () => number;

  constructor(private readonly deps: DataCacheDeps) {
    this.now = deps.now ?? Date.now;
    this.weekStartDay = deps.weekStartDay ?? (() => localeWeekStartDay());
  }

  get state(): ReadonlySignal<DataCacheState> {
    return this.stateSignal;
  }

  get value(): DataCacheState {
    return this.stateSignal.peek();
  }

  subscribe(listener: (state: DataCacheState) => void): () => void {
    return this.stateSignal.subscribe(listener);
  }

  /** Resolves when the snapshot writes started so far have ended. */
  async whenIdle(): Promise<void> {
    while (this.background.size) await Promise.allSettled([...this.background]);
  }

  private set(changes: Partial<DataCacheState>): void {
    this.stateSignal.value = { ...this.stateSignal.peek(), ...changes };
  }

  private hasToken(): boolean {
    return !!this.deps.session.getAccessToken();
  }

  private isFresh(fetchedAt: number | null | undefined): boolean {
    return (
      fetchedAt !== null && fetchedAt !== undefined && this.now() - fetchedAt < CACHE_FRESHNESS_MS
    );
  }

  private track(work: Promise<unknown>): void {
    const settled = work.catch(() => undefined).finally(() => this.background.delete(settled));
    this.background.add(settled);
  }

  // Reference lists

  fetchActivities(force = false): Promise<Activity[]> {
    return this.loadList('activities', force, () => this.deps.api.listActivities());
  }

  fetchAreas(force = false): Promise<Area[]> {
    return this.loadList('areas', force, () => this.deps.api.listAreas());
  }

  fetchTilePositions(force = false): Promise<Tile[]> {
    return this.loadList('tilePositions', force, () => this.deps.api.getTilePositions());
  }

  private async loadList<N extends ListName>(
    name: N,
    force: boolean,
    call: () => Promise<DataCacheState[N]>,
  ): Promise<DataCacheState[N]> {
    const fields = LIST_FIELDS[name];
    const state = this.value;
    if (
      !this.hasToken() ||
      state[fields.loading] ||
      (!force && this.isFresh(state[fields.fetchedAt]))
    ) {
      return state[name];
    }
    const epoch = this.epoch;
    this.set({ [fields.loading]: true });
    try {
      const list = (await call()) ?? [];
      if (epoch !== this.epoch) return list as DataCacheState[N];
      const now = this.now();
      this.set({
        [name]: list,
        [fields.fetchedAt]: now,
        [fields.loading]: false,
        ...(name === 'tilePositions' ? {} : { lastSyncAt: now }),
      });
      this.writeSnapshot(fields.snapshot, list);
      return list as DataCacheState[N];
    } catch (err) {
      if (epoch === this.epoch) this.set({ [fields.loading]: false });
      if (isSessionExpired(err)) return [] as DataCacheState[N];
      if (!this.deps.connectivity.isOnline()) return this.value[name];
      throw err;
    }
  }

  private writeSnapshot(key: MetaKey, data: unknown[]): void {
    const snapshot: RefSnapshot<unknown> = {
      user_id: this.deps.session.currentUserId(),
      data,
      saved_at: new Date(this.now()).toISOString(),
    };
    this.track(this.deps.store.putMeta(key, snapshot));
  }

  // Per-period activity results

  fetchActivitiesByDate(date: CalendarDay, force = false): Promise<PeriodActivity[]> {
    return this.loadPeriod('date', date, force, () => this.deps.api.getActivitiesByDate(date));
  }

  fetchActivitiesByWeek(date: CalendarDay, force = false): Promise<PeriodActivity[]> {
    return this.loadPeriod('week', date, force, () =>
      this.deps.api.getActivitiesByWeek(date, this.weekStartDay()),
    );
  }

  fetchActivitiesByMonth(date: CalendarDay, force = false): Promise<PeriodActivity[]> {
    return this.loadPeriod('month', date, force, () => this.deps.api.getActivitiesByMonth(date));
  }

  private async loadPeriod(
    kind: PeriodKind,
    date: CalendarDay,
    force: boolean,
    call: () => Promise<PeriodActivity[]>,
  ): Promise<PeriodActivity[]> {
    const key = periodKey(kind, date);
    const field = PERIOD_FIELDS[kind];
    const state = this.value;
    const stored = state[field][date];
    if (!this.hasToken() || state.isLoadingDateData[key]) return stored ?? [];
    if (!force && stored && this.isFresh(state.dateDataFetchedAt[key])) return stored;
    const epoch = this.epoch;
    this.set({ isLoadingDateData: { ...state.isLoadingDateData, [key]: true } });
    try {
      const list = (await call()) ?? [];
      if (epoch !== this.epoch) return list;
      const current = this.value;
      this.set({
        [field]: { ...current[field], [date]: list },
        dateDataFetchedAt: { ...current.dateDataFetchedAt, [key]: this.now() },
        isLoadingDateData: without(current.isLoadingDateData, key),
      });
      return list;
    } catch (err) {
      if (epoch === this.epoch) {
        this.set({ isLoadingDateData: without(this.value.isLoadingDateData, key) });
      }
      if (isSessionExpired(err)) return [];
      throw err;
    }
  }

  // Entries of a day

  fetchTimeEntriesByDate(date: CalendarDay, force = false): Promise<TimeEntry[]> {
    const state = this.value;
    if (!this.hasToken()) return Promise.resolve(state.timeEntriesByDate[date] ?? []);
    const pending = this.pendingEntries.get(date);
    if (pending) return pending;
    const stored = state.timeEntriesByDate[date];
    if (!force && stored && this.isFresh(state.timeEntriesFetchedAt[date])) {
      return Promise.resolve(stored);
    }
    const epoch = this.epoch;
    const startedAt = this.now();
    this.set({ isLoadingTimeEntries: { ...state.isLoadingTimeEntries, [date]: true } });
    // The finally below runs only after an await, so `request` is set by then.
    let request!: Promise<TimeEntry[]>;
    request = (async () => {
      try {
        const list = (await this.deps.api.getTimeEntriesByDate(date)) ?? [];
        if (epoch !== this.epoch) return list;
        const current = this.value;
        this.set({
          timeEntriesByDate: { ...current.timeEntriesByDate, [date]: list },
          // The start of the request: a list asked for before a later change is recognisably older.
          timeEntriesFetchedAt: { ...current.timeEntriesFetchedAt, [date]: startedAt },
          isLoadingTimeEntries: without(current.isLoadingTimeEntries, date),
        });
        return list;
      } catch (err) {
        if (epoch === this.epoch) {
          this.set({ isLoadingTimeEntries: without(this.value.isLoadingTimeEntries, date) });
        }
        if (isSessionExpired(err)) return [];
        throw err;
      } finally {
        if (this.pendingEntries.get(date) === request) this.pendingEntries.delete(date);
      }
    })();
    this.pendingEntries.set(date, request);
    return request;
  }

  // Statistics

  async fetchStatistics(params: StatisticsParams, force = false): Promise<StatisticsResult | null> {
    if (!this.hasToken()) return null;
    const custom = params.periodType === 'custom';
    if (custom && (!params.startDate || !params.endDate)) return null;
    const key = statisticsKey(params);
    const state = this.value;
    const stored = state.statisticsCache[key] ?? null;
    if (state.isLoadingStatistics[key]) return stored;
    if (!force && stored && this.isFresh(state.statisticsFetchedAt[key])) return stored;
    const epoch = this.epoch;
    this.set({ isLoadingStatistics: { ...state.isLoadingStatistics, [key]: true } });
    try {
      const result = await this.deps.api.getStatistics({
        group_by: params.groupBy,
        period_type: params.periodType,
        ...(custom
          ? { start_date: params.startDate ?? undefined, end_date: params.endDate ?? undefined }
          : { date: params.date ?? undefined }),
        week_start_day: params.weekStartDay ?? undefined,
        percentage_base: params.percentageBase ?? undefined,
      });
      if (epoch !== this.epoch) return result;
      const current = this.value;
      this.set({
        statisticsCache: { ...current.statisticsCache, [key]: result },
        statisticsFetchedAt: { ...current.statisticsFetchedAt, [key]: this.now() },
        isLoadingStatistics: without(current.isLoadingStatistics, key),
      });
      return result;
    } catch (err) {
      if (epoch === this.epoch) {
        this.set({ isLoadingStatistics: without(this.value.isLoadingStatistics, key) });
      }
      if (isSessionExpired(err)) return null;
      throw err;
    }
  }

  // Activity edits

  async addActivity(data: ActivityRequest): Promise<Activity> {
    const created = await this.deps.api.createActivity(data);
    this.set({ activities: [...this.value.activities, created], ...NO_PERIOD_DATA });
    return created;
  }

  async updateActivity(id: number, changes: ActivityUpdateRequest): Promise<Activity> {
    const previous = this.value.activities.find((activity) => activity.id === id);
    if (previous) {
      const optimistic: Activity = { ...previous };
      if (changes.name !== undefined) optimistic.name = changes.name;
      if (changes.icon !== undefined) optimistic.icon = changes.icon;
      if (changes.icon_color !== undefined) optimistic.icon_color = changes.icon_color;
      if (changes.parent_id !== undefined) optimistic.parent_id = changes.parent_id;
      if (changes.trackable !== undefined) optimistic.trackable = changes.trackable;
      if (changes.goal !== undefined) optimistic.goal = changes.goal;
      if (changes.assignments !== undefined) {
        const areas = this.value.areas;
        optimistic.assignments = changes.assignments.map((assignment) => ({
          area_id: assignment.area_id,
          area_name: areas.find((area) => area.id === assignment.area_id)?.name ?? '',
          percentage: assignment.percentage,
        }));
      }
      this.replaceActivity(id, optimistic);
      this.set(NO_PERIOD_DATA);
    }
    try {
      const updated = await this.deps.api.updateActivity(id, changes);
      this.replaceActivity(id, updated);
      return updated;
    } catch (err) {
      if (previous) this.replaceActivity(id, previous);
      throw err;
    }
  }

  private replaceActivity(id: number, activity: Activity): void {
    this.set({
      activities: this.value.activities.map((existing) =>
        existing.id === id ? activity : existing,
      ),
    });
  }

  async deleteActivity(id: number, mode: ActivityDeleteMode = 'check'): Promise<void> {
    await this.deps.api.deleteActivity(id, mode);
    const removed = collectDescendants(this.value.activities, id);
    this.set({
      activities: this.value.activities.filter((activity) => !removed.has(activity.id)),
      ...NO_DATED_DATA,
    });
  }

  async reorderActivity(
    id: number,
    newParentId: number | null,
    newOrder: number,
  ): Promise<ReorderActivitiesResult> {
    const answer = await this.deps.api.reorderActivity(id, newParentId, newOrder);
    this.set({ activities: answer.activities });
    return { activities: answer.activities, rebalanced: answer.rebalanced };
  }

  // Area edits

  async addArea(data: AreaRequest): Promise<Area> {
    const created = await this.deps.api.createArea(data);
    this.set({ areas: [...this.value.areas, created] });
    return created;
  }

  async updateArea(id: number, changes: AreaUpdateRequest): Promise<Area> {
    const previous = this.value.areas.find((area) => area.id === id);
    if (previous) this.replaceArea(id, { ...previous, ...changes });
    try {
      const updated = await this.deps.api.updateArea(id, changes);
      this.replaceArea(id, updated);
      return updated;
    } catch (err) {
      if (previous) this.replaceArea(id, previous);
      throw err;
    }
  }

  private replaceArea(id: number, area: Area): void {
    this.set({ areas: this.value.areas.map((existing) => (existing.id === id ? area : existing)) });
  }

  async deleteArea(id: number): Promise<void> {
    await this.deps.api.deleteArea(id);
    this.set({ areas: this.value.areas.filter((area) => area.id !== id) });
  }

  async reorderArea(id: number, newIndex: number): Promise<ReorderAreasResult> {
    const remembered = this.value.areas;
    const from = remembered.findIndex((area) => area.id === id);
    if (from !== -1 && from !== newIndex) {
      const moved = [...remembered];
      const [area] = moved.splice(from, 1);
      moved.splice(Math.max(0, Math.min(newIndex, moved.length)), 0, area!);
      this.set({ areas: moved });
    }
    try {
      const answer = await this.deps.api.reorderArea(id, newIndex);
      this.set({ areas: answer.areas });
      return { areas: answer.areas, rebalanced: answer.rebalanced };
    } catch (err) {
      this.set({ areas: remembered });
      if (isSessionExpired(err)) return { areas: remembered, rebalanced: false };
      throw err;
    }
  }

  // Tiles

  async saveTilePositions(positions: readonly Tile[]): Promise<Tile[]> {
    const saved = (await this.deps.api.saveTilePositions(dedupeTiles(positions))) ?? [];
    this.set({ tilePositions: saved, tilePositionsFetchedAt: this.now() });
    return saved;
  }

  // Maintenance

  async refreshAll(): Promise<void> {
    const results = await Promise.allSettled([
      this.fetchActivities(true),
      this.fetchAreas(true),
      this.fetchTilePositions(true),
    ]);
    this.set(NO_DATED_DATA);
    const failure = results.find((result) => result.status === 'rejected');
    if (failure) throw (failure as PromiseRejectedResult).reason;
  }

  /** The data stays readable, but the next load of each key asks the service. */
  invalidateDateCache(): void {
    this.set({ dateDataFetchedAt: {}, timeEntriesFetchedAt: {}, statisticsFetchedAt: {} });
  }

  clearCache(): void {
    this.epoch += 1;
    this.pendingEntries.clear();
    this.stateSignal.value = initialDataCacheState();
  }

  /** Shows the last known lists at once, marked stale so that the next load asks the service. */
  async hydrateFromCache(): Promise<void> {
    try {
      const userId = this.deps.session.currentUserId();
      const staleAt = this.now() - CACHE_FRESHNESS_MS - 1;
      const names: ListName[] = ['activities', 'areas', 'tilePositions'];
      const snapshots = await Promise.all(
        names.map((name) =>
          this.deps.store.getMeta<RefSnapshot<unknown>>(LIST_FIELDS[name].snapshot),
        ),
      );
      const changes: Partial<DataCacheState> = {};
      names.forEach((name, index) => {
        const snapshot = snapshots[index];
        if (!snapshot || typeof snapshot !== 'object' || !Array.isArray(snapshot.data)) return;
        if ((snapshot.user_id ?? null) !== userId) return;
        const fields = LIST_FIELDS[name];
        const current = this.value;
        if (current[name].length > 0) return;
        Object.assign(changes, { [name]: snapshot.data });
        if (current[fields.fetchedAt] === null)
          Object.assign(changes, { [fields.fetchedAt]: staleAt });
      });
      if (Object.keys(changes).length) this.set(changes);
    } catch {
      // A missing or unreadable snapshot just means nothing to show yet.
    }
  }

  addTrackedTimeToActivity(id: number, seconds: number): void {
    const activities = this.value.activities;
    if (!activities.some((activity) => activity.id === id)) return;
    this.set({
      activities: activities.map((activity) =>
        activity.id === id
          ? {
              ...activity,
              todayTrackedTime: addSecondsToTrackedTime(activity.todayTrackedTime, seconds),
            }
          : activity,
      ),
    });
  }

  dispose(): void {
    this.epoch += 1;
    this.pendingEntries.clear();
  }
}
