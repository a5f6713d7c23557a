import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { OfflineStore, newSegmentId } from './offlineStore';
import { segment } from './testing/fixtures';
import { MetaKeys, OfflineDb } from './storageKeys';

describe('OfflineStore', () => {
  it('creates both stores with the segment indexes', async () => {
    const factory = new IDBFactory();
    const store = new OfflineStore(factory);
    await store.putMeta(MetaKeys.offlineSince, 'x');
    await store.close();
    const request = factory.open(OfflineDb.name);
    const db = await new Promise<IDBDatabase>(
      (resolve) => (request.onsuccess = () => resolve(request.result)),
    );
    expect(db.version).toBe(1);
    expect([...db.objectStoreNames].sort()).toEqual(['meta', 'segments']);
    const segments = db.transaction('segments').objectStore('segments');
    expect(segments.keyPath).toBe('client_id');
    expect([...segments.indexNames].sort()).toEqual(['start_time', 'status']);
    db.close();
  });

  it('keeps segments by client id in key order and replaces on put', async () => {
    const store = new OfflineStore(new IDBFactory());
    await store.putSegment(segment({ client_id: 'b', start_time: '2026-01-01T08:00:00.000Z' }));
    await store.putSegment(segment({ client_id: 'a', start_time: '2026-01-01T11:00:00.000Z' }));
    await store.putSegment(segment({ client_id: 'b', end_time: null }));
    const all = await store.allSegments();
    expect(all.map((s) => s.client_id)).toEqual(['a', 'b']);
    expect(all[1]?.end_time).toBeNull();
    await store.deleteSegment('a');
    expect((await store.pendingSegments()).map((s) => s.client_id)).toEqual(['b']);
    await store.clearSegments();
    expect(await store.allSegments()).toEqual([]);
  });

  it('stores meta values and reads an absent one as null', async () => {
    const store = new OfflineStore(new IDBFactory());
    expect(await store.getMeta(MetaKeys.activeSegment)).toBeNull();
    await store.putMeta(MetaKeys.refAreas, { user_id: 1, data: [], saved_at: 'now' });
    expect(await store.getMeta(MetaKeys.refAreas)).toEqual({
      user_id: 1,
      data: [],
      saved_at: 'now',
    });
    await store.deleteMeta(MetaKeys.refAreas);
    expect(await store.getMeta(MetaKeys.refAreas)).toBeNull();
    await store.putMeta(MetaKeys.offlineSince, 'x');
    await store.clearMeta();
    expect(await store.getMeta(MetaKeys.offlineSince)).toBeNull();
  });

  it.each([
    ['no indexed database at all', () => new OfflineStore(null)],
    [
      'an open that throws',
      () =>
        new OfflineStore({
          open: () => {
            throw new Error('SecurityError');
          },
        } as unknown as IDBFactory),
    ],
  ])('never fails with %s', async (_, make) => {
    const store = make();
    await expect(store.putSegment(segment())).resolves.toBeUndefined();
    await expect(store.allSegments()).resolves.toEqual([]);
    await expect(store.getMeta(MetaKeys.offlineSince)).resolves.toBeNull();
    await expect(store.clearMeta()).resolves.toBeUndefined();
  });

  it('makes unique segment ids', () => {
    const ids = new Set(Array.from({ length: 50 }, newSegmentId));
    expect(ids.size).toBe(50);
  });
});
