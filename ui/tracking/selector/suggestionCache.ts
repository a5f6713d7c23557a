// The three ranked lists behind "Likely next" and "Recent". One cache per REST client
// lives for the life of the page and is shared by every selector and by the tracking
// controller's prefetch, so opening selectors in quick succession costs no requests.
import { isSessionExpired } from '../../services/apiErrors';
import type { SuggestionList } from '../records';

/** A list younger than this is served from the cache without asking the service. */
export const SUGGESTION_FRESHNESS_MS = 5_000;

/** The service operations the cache reads; the window's ApiClient provides them. */
export interface SuggestionSource {
  getRecentActivityIds(): Promise<SuggestionList>;
  getAroundNowActivityIds(): Promise<SuggestionList>;
  getNextActivityIds(afterActivityId: number): Promise<SuggestionList>;
}

interface Cell {
  value: SuggestionList | undefined;
  fetchedAt: number;
  inFlight: Promise<SuggestionList> | undefined;
}

function emptyCell(): Cell {
  return { value: undefined, fetchedAt: 0, inFlight: undefined };
}

export class SuggestionCache {
  private readonly recent = emptyCell();
  private readonly aroundNow = emptyCell();
  private readonly nextAfter = new Map<number, Cell>();

  constructor(
    private readonly source: SuggestionSource,
    private readonly now: () => number = Date.now,
  ) {}

  getRecent(): SuggestionList | undefined {
    return this.recent.value;
  }

  getAroundNow(): SuggestionList | undefined {
    return this.aroundNow.value;
  }

  /** An empty list for no context activity; undefined while never loaded. */
  getNextAfter(activityId: number | null): SuggestionList | undefined {
    if (activityId === null) return [];
    return this.nextAfter.get(activityId)?.value;
  }

  loadRecent(): Promise<SuggestionList> {
    return this.load(this.recent, 'recent', () => this.source.getRecentActivityIds());
  }

  loadAroundNow(): Promise<SuggestionList> {
    return this.load(this.aroundNow, 'around-now', () => this.source.getAroundNowActivityIds());
  }

  loadNextAfter(activityId: number | null): Promise<SuggestionList> {
    if (activityId === null) return Promise.resolve([]);
    let cell = this.nextAfter.get(activityId);
    if (!cell) {
      cell = emptyCell();
      this.nextAfter.set(activityId, cell);
    }
    return this.load(cell, `next-after-${activityId}`, () =>
      this.source.getNextActivityIds(activityId),
    );
  }

  /** Warms the lists for the activity now running; failures only leave the lists as they were. */
  prefetchSuggestions(activityId: number | null): void {
    const ignore = () => {};
    this.loadRecent().catch(ignore);
    this.loadAroundNow().catch(ignore);
    if (activityId !== null) this.loadNextAfter(activityId).catch(ignore);
  }

  private load(
    cell: Cell,
    label: string,
    request: () => Promise<SuggestionList>,
  ): Promise<SuggestionList> {
    if (cell.inFlight) return cell.inFlight;
    if (cell.value !== undefined && this.now() - cell.fetchedAt < SUGGESTION_FRESHNESS_MS) {
      return Promise.resolve(cell.value);
    }
    const pending = request().then(
      (value) => {
        cell.value = Array.isArray(value) ? value : [];
        cell.fetchedAt = this.now();
        cell.inFlight = undefined;
        return cell.value;
      },
      (err: unknown) => {
        cell.inFlight = undefined;
        if (!isSessionExpired(err)) console.warn(`Activity suggestions: ${label} failed`, err);
        throw err;
      },
    );
    cell.inFlight = pending;
    return pending;
  }
}

const cachesBySource = new WeakMap<SuggestionSource, SuggestionCache>();

/** The page's cache for one REST client, created at first use. */
export function suggestionCacheFor(source: SuggestionSource): SuggestionCache {
  let cache = cachesBySource.get(source);
  if (!cache) {
    cache = new SuggestionCache(source);
    cachesBySource.set(source, cache);
  }
  return cache;
}

/**
 * Starts loading the recent and around-now lists, and the successors of `activityId`
 * when one is given, so the next selector opens with fresh suggestions. Never fails.
 */
export function prefetchActivitySuggestions(
  source: SuggestionSource,
  activityId: number | null,
): void {
  suggestionCacheFor(source).prefetchSuggestions(activityId);
}
