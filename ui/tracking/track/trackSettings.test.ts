import { afterEach, describe, expect, it } from 'vitest';
import {
  effectiveViewMode,
  readCollapsedNodes,
  readPeriod,
  readScrollPositions,
  readViewMode,
  writeScrollPosition,
} from './trackSettings';

afterEach(() => localStorage.clear());

describe('stored track settings', () => {
  it('shows tiles for a stored "areas" while areas are off, without changing what is stored', () => {
    localStorage.setItem('activities-view-mode', 'areas');
    expect(effectiveViewMode(readViewMode(), false)).toBe('tiles');
    expect(effectiveViewMode(readViewMode(), true)).toBe('areas');
    expect(localStorage.getItem('activities-view-mode')).toBe('areas');
  });

  it.each([
    ['activities-view-mode', 'grid', () => readViewMode(), 'tiles'],
    ['activities-time-period', 'decade', () => readPeriod(), 'day'],
    ['activities-tree-collapsed-nodes', '{"a":1}', () => [...readCollapsedNodes()], []],
    ['activities-tree-collapsed-nodes', '[3,"x",5]', () => [...readCollapsedNodes()], [3, 5]],
  ])('%s = %s reads as %j', (key, stored, read, expected) => {
    localStorage.setItem(key, stored);
    expect(read()).toEqual(expected);
  });

  it('keeps one scroll offset per arrangement', () => {
    localStorage.setItem('activities-view-scroll-positions', 'not json');
    writeScrollPosition('tree', 240.4);
    writeScrollPosition('alphabetical', 80);
    expect(readScrollPositions()).toEqual({ tiles: 0, tree: 240, areas: 0, alphabetical: 80 });
  });
});
