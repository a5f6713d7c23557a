// The track screen's stored preferences (device-wide, in local storage).
import { readLocal, writeLocal } from '../../services/storage';
import { LocalKeys } from '../../services/storageKeys';
import type { ViewMode } from '../../stats/controls/ViewModeSelector';
import type { TrackPeriod } from './periodFigures';

export const VIEW_MODES: readonly ViewMode[] = ['tiles', 'tree', 'areas', 'alphabetical'];
export const TRACK_PERIODS: readonly TrackPeriod[] = ['day', 'week', 'month', 'year'];

export type ScrollPositions = Record<ViewMode, number>;

export function readViewMode(): ViewMode {
  const stored = readLocal(LocalKeys.activitiesViewMode);
  return VIEW_MODES.includes(stored as ViewMode) ? (stored as ViewMode) : 'tiles';
}

export function writeViewMode(mode: ViewMode): void {
  writeLocal(LocalKeys.activitiesViewMode, mode);
}

/** The arrangement drawn: "areas" shows tiles while areas are off, without changing the stored value. */
export function effectiveViewMode(stored: ViewMode, useAreas: boolean): ViewMode {
  return stored === 'areas' && !useAreas ? 'tiles' : stored;
}

export function readPeriod(): TrackPeriod {
  const stored = readLocal(LocalKeys.activitiesTimePeriod);
  return TRACK_PERIODS.includes(stored as TrackPeriod) ? (stored as TrackPeriod) : 'day';
}

export function writePeriod(period: TrackPeriod): void {
  writeLocal(LocalKeys.activitiesTimePeriod, period);
}

function parseJson(key: string): unknown {
  const text = readLocal(key);
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function readScrollPositions(): ScrollPositions {
  const stored = parseJson(LocalKeys.activitiesViewScrollPositions);
  const positions: ScrollPositions = { tiles: 0, tree: 0, areas: 0, alphabetical: 0 };
  if (stored && typeof stored === 'object') {
    for (const mode of VIEW_MODES) {
      const value = (stored as Record<string, unknown>)[mode];
      if (typeof value === 'number' && Number.isFinite(value) && value > 0) positions[mode] = value;
    }
  }
  return positions;
}

export function writeScrollPosition(mode: ViewMode, offset: number): void {
  writeLocal(
    LocalKeys.activitiesViewScrollPositions,
    JSON.stringify({ ...readScrollPositions(), [mode]: Math.max(0, Math.round(offset)) }),
  );
}

export function readCollapsedNodes(): Set<number> {
  const stored = parseJson(LocalKeys.activitiesTreeCollapsedNodes);
  return new Set(Array.isArray(stored) ? stored.filter((id) => typeof id === 'number') : []);
}

export function writeCollapsedNodes(ids: ReadonlySet<number>): void {
  writeLocal(LocalKeys.activitiesTreeCollapsedNodes, JSON.stringify([...ids]));
}

export function reducedAnimations(): boolean {
  return readLocal(LocalKeys.reducedAnimations) === 'true';
}
