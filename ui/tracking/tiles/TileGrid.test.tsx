import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ServiceError } from '../../services/apiErrors';
import { DataCache, type DataCacheDeps } from '../../services/dataCache';
import { OfflineStore } from '../../services/offlineStore';
import { MetaKeys } from '../../services/storageKeys';
import type { Activity, Tile } from '../records';
import { HOLD_MS, TileGrid } from './TileGrid';

function activity(id: number): Activity {
  return {
    id,
    name: `Activity ${id}`,
    icon: null,
    icon_color: null,
    parent_id: null,
    trackable: true,
    goal: null,
    assignments: [],
    created_at: '',
    updated_at: '',
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (err: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

let store: OfflineStore;
let serviceTiles: ReturnType<typeof deferred<Tile[]>>;
let saved: Tile[][];

function makeCache(): DataCache {
  const api = {
    getTilePositions: () => serviceTiles.promise,
    saveTilePositions: async (positions: Tile[]) => {
      saved.push(positions);
      return positions;
    },
  } as unknown as DataCacheDeps['api'];
  return new DataCache({
    api,
    session: { getAccessToken: () => 'token', currentUserId: () => 7 },
    store,
    connectivity: { isOnline: () => true },
  });
}

async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  store = new OfflineStore(new IDBFactory());
  serviceTiles = deferred<Tile[]>();
  saved = [];
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const props = { currentEntry: null, fullscreen: false, onActivate: () => {} };

describe('tile grid and the stored layout', () => {
  it('completes only the layout the service answered, never an older offline copy', async () => {
    const layout: Tile[] = [
      { activityId: 2, col: 0, row: 0 },
      { activityId: 1, col: 1, row: 0 },
    ];
    await store.putMeta(MetaKeys.refTiles, { user_id: 7, data: [], saved_at: '' });
    const cache = makeCache();
    await cache.hydrateFromCache();
    render(<TileGrid {...props} cache={cache} activities={[activity(1), activity(2)]} />);
    await settle();
    expect(saved).toEqual([]);

    serviceTiles.resolve(layout);
    await settle();
    expect(saved).toEqual([]);
    const cellOf = (id: number) =>
      document.querySelector(`[data-tile-id="${id}"]`)?.getAttribute('data-cell');
    expect([cellOf(2), cellOf(1)]).toEqual(['0', '1']);
  });

  it('draws the tiles in list order when the layout cannot be loaded, and saves nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const cache = makeCache();
    serviceTiles.reject(new ServiceError('Service unavailable', 503));
    render(<TileGrid {...props} cache={cache} activities={[activity(1), activity(2)]} />);
    await settle();
    expect(document.body.textContent).not.toContain('Loading...');
    expect(document.querySelectorAll('[data-tile-id]')).toHaveLength(2);
    expect(saved).toEqual([]);
  });

  it('saves tiles for activities without one after the last tile', async () => {
    const cache = makeCache();
    serviceTiles.resolve([{ activityId: 1, col: 4, row: 1 }]);
    render(<TileGrid {...props} cache={cache} activities={[activity(1), activity(2)]} />);
    await settle();
    expect(saved).toEqual([
      [
        { activityId: 1, col: 4, row: 1 },
        { activityId: 2, col: 5, row: 1 },
      ],
    ]);
  });

  it('puts an activity created by holding an empty cell on that cell', async () => {
    const cache = makeCache();
    serviceTiles.resolve([{ activityId: 1, col: 0, row: 0 }]);
    const onAdd = vi.fn();
    const view = render(
      <TileGrid {...props} cache={cache} activities={[activity(1)]} onAdd={onAdd} />,
    );
    await settle();
    const columns = Number(document.querySelector('.tile-grid')!.getAttribute('data-columns'));
    const target = columns + 2;
    const cell = document.querySelector(`.tile-cell[data-cell="${target}"]`)!;
    expect(cell.getAttribute('title')).toBe('Press and hold to add an activity here');

    fireEvent.pointerDown(cell, { pointerType: 'mouse', button: 0, clientX: 5, clientY: 5 });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(HOLD_MS - 50);
    });
    expect(onAdd).not.toHaveBeenCalled();
    expect(cell.textContent).toContain('New activity');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50);
    });
    expect(onAdd).toHaveBeenCalledTimes(1);

    view.rerender(
      <TileGrid {...props} cache={cache} activities={[activity(1), activity(2)]} onAdd={onAdd} />,
    );
    await settle();
    const expectedCell = { col: target % 12, row: Math.floor(target / 12) };
    expect(saved).toEqual([
      [
        { activityId: 1, col: 0, row: 0 },
        { activityId: 2, ...expectedCell },
      ],
    ]);
  });

  it('cancels the hold when the pointer moves away', async () => {
    const cache = makeCache();
    serviceTiles.resolve([{ activityId: 1, col: 0, row: 0 }]);
    const onAdd = vi.fn();
    render(<TileGrid {...props} cache={cache} activities={[activity(1)]} onAdd={onAdd} />);
    await settle();
    const cell = document.querySelector('.tile-cell')!;
    fireEvent.pointerDown(cell, { pointerType: 'mouse', button: 0, clientX: 5, clientY: 5 });
    fireEvent.pointerMove(cell, { clientX: 30, clientY: 5 });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(HOLD_MS * 2);
    });
    expect(onAdd).not.toHaveBeenCalled();
  });
});
