// A clock tick may re-render only the rows whose figures change: the running
// row, and in the tree its ancestors. Each row draws its icon once per render,
// so counting icon renders per activity counts row renders.
import { act, cleanup, render, screen } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DataCache, type DataCacheDeps } from '../../services/dataCache';
import { OfflineStore } from '../../services/offlineStore';
import type { Activity, TimeEntry } from '../records';
import { TileGrid } from '../tiles/TileGrid';
import { AlphabeticalArrangement, AreaArrangement, TreeArrangement } from './ListArrangements';

const renders = new Map<string, number>();

vi.mock('../icons', async (importOriginal) => {
  const original = await importOriginal<typeof import('../icons')>();
  return {
    ...original,
    ActivityIcon: ({ icon }: { icon: string | null | undefined }) => {
      if (icon) renders.set(icon, (renders.get(icon) ?? 0) + 1);
      return null;
    },
  };
});

const NOW = new Date(2026, 2, 4, 10, 0, 0).getTime();

function activity(id: number, overrides: Partial<Activity> = {}): Activity {
  return {
    id,
    name: `Activity ${id}`,
    icon: `icon-${id}`,
    icon_color: null,
    parent_id: null,
    trackable: true,
    goal: null,
    assignments: [],
    todayTrackedTime: { hours: 0, minutes: 1, seconds: 0 },
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

function running(activityId: number): TimeEntry {
  return {
    id: 50,
    activity_id: activityId,
    activity_name: '',
    activity_icon: null,
    activity_icon_color: null,
    start_time: new Date(NOW - 30_000).toISOString(),
    end_time: null,
    duration: null,
    is_active: true,
    today_start_time: null,
    created_at: '',
    updated_at: '',
  };
}

function counts(): Record<string, number> {
  return Object.fromEntries(renders);
}

async function tick(seconds: number) {
  for (let i = 0; i < seconds; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
  }
}

function tileCache(): DataCache {
  const api = {
    getTilePositions: async () => [],
    saveTilePositions: async (positions: unknown) => positions,
  } as unknown as DataCacheDeps['api'];
  return new DataCache({
    api,
    session: { getAccessToken: () => 'token', currentUserId: () => 1 },
    store: new OfflineStore(new IDBFactory()),
    connectivity: { isOnline: () => true },
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  renders.clear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const props = {
  areas: [],
  useAreas: false,
  actions: {},
  onActivate: () => {},
};

describe('a clock tick re-renders only the rows whose figures change', () => {
  it('A–Z: only the running row', async () => {
    const list = [activity(1), activity(2), activity(3)];
    render(<AlphabeticalArrangement {...props} activities={list} currentEntry={running(2)} />);
    renders.clear();
    await tick(3);
    expect(counts()).toEqual({ 'icon-2': 3 });
    expect(screen.getByText('1m 33s')).toBeTruthy();
  });

  it('by area: only the running row (its group header has no icon)', async () => {
    const list = [activity(1), activity(2), activity(3)];
    render(
      <AreaArrangement
        {...props}
        useAreas
        areas={[{ id: 9, name: 'Work', color: null }]}
        activities={list}
        currentEntry={running(3)}
      />,
    );
    renders.clear();
    await tick(2);
    expect(counts()).toEqual({ 'icon-3': 2 });
    // Unassigned total: 3 × 60 s + the 32 live seconds.
    expect(screen.getByText('3:32')).toBeTruthy();
  });

  it('tree: the running row and its ancestors, nothing else', async () => {
    const list = [
      activity(1, { trackable: false }),
      activity(2, { parent_id: 1 }),
      activity(3, { parent_id: 2 }),
      activity(4),
    ];
    render(
      <TreeArrangement
        {...props}
        activities={list}
        currentEntry={running(3)}
        collapsed={new Set()}
        onToggleCollapsed={() => {}}
      />,
    );
    renders.clear();
    await tick(2);
    expect(counts()).toEqual({ 'icon-1': 2, 'icon-2': 2, 'icon-3': 2 });
    // The folder: its own 60 s, two descendants' 120 s and the live 32 s.
    expect(screen.getByText('3m 32s')).toBeTruthy();
  });

  it('tiles: only the running tile', async () => {
    const cache = tileCache();
    const list = [activity(1), activity(2), activity(3)];
    render(
      <TileGrid
        activities={list}
        currentEntry={running(1)}
        cache={cache}
        fullscreen={false}
        onActivate={() => {}}
      />,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(document.querySelectorAll('[data-tile-id]')).toHaveLength(3);
    renders.clear();
    const phase = () => document.querySelector('.tile-face.running')?.getAttribute('data-phase');
    const phases = [phase()];
    for (let i = 0; i < 3; i++) {
      await tick(1);
      phases.push(phase());
    }
    expect(counts()).toEqual({ 'icon-1': 3 });
    expect(screen.getByText('1:33')).toBeTruthy();
    // The running tile's motion steps with the tick: a two-second cycle.
    expect(phases).toEqual(['0', '1', '0', '1']);
  });
});
