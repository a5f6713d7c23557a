import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient } from './apiClient';
import { ConnectivityMonitor } from './connectivity';
import { OfflineStore } from './offlineStore';
import { segment } from './testing/fixtures';
import { OfflineUploader, SyncStatus } from './offlineSync';
import { SessionStore } from './session';
import { MetaKeys } from './storageKeys';
import {
  json,
  startTestServer,
  type RecordedRequest,
  type TestReply,
  type TestServer,
} from './testing/httpTestServer';

let server: TestServer;
let reply: (request: RecordedRequest) => TestReply;
let store: OfflineStore;
let monitor: ConnectivityMonitor;
let status: SyncStatus;
let uploader: OfflineUploader;
let api: ApiClient;

const OPEN = segment({
  client_id: 'c-open',
  end_time: null,
  server_id: 41,
  start_time: '2026-01-01T11:00:00.000Z',
});
const CLOSED_A = segment({ client_id: 'a-closed', activity_scoped_id: 2 });
const CLOSED_B = segment({
  client_id: 'b-closed',
  activity_scoped_id: 3,
  start_time: '2026-01-01T07:00:00.000Z',
});
const OTHER_USER = segment({ client_id: 'd-other', user_id: 9 });

beforeEach(async () => {
  localStorage.clear();
  new SessionStore().setTokens('tok', 'ref');
  reply = () => json(200, { applied: [], current_entry: null });
  server = await startTestServer((request) => reply(request));
  store = new OfflineStore(new IDBFactory());
  monitor = new ConnectivityMonitor({
    baseURL: () => server.baseURL,
    browserOnline: true,
    eventSource: new EventTarget(),
  });
  api = new ApiClient({
    session: new SessionStore(),
    connectivity: monitor,
    baseURL: () => server.baseURL,
    events: new EventTarget(),
  });
  status = new SyncStatus(store);
  uploader = new OfflineUploader({ api, store, connectivity: monitor, status });
  for (const s of [OPEN, CLOSED_A, CLOSED_B]) await store.putSegment(s);
  await store.putMeta(MetaKeys.offlineSince, '2026-01-01T06:00:00.000Z');
});

afterEach(async () => {
  monitor.dispose();
  api.dispose();
  await server.close();
});

function appliedReply(ids: string[]): (request: RecordedRequest) => TestReply {
  return () => json(200, { applied: ids, current_entry: { id: 77, is_active: true } });
}

describe('upload of offline segments', () => {
  it('sends the closed segments and the open one, and removes everything once all are applied', async () => {
    reply = appliedReply(['a-closed', 'b-closed', 'c-open']);
    const result = await uploader.syncOfflineSegments(7);
    expect(result).toEqual({ synced: true, currentEntry: { id: 77, is_active: true } });

    const [request] = server.requests;
    expect(request?.path).toBe('/api/time-tracking/sync-offline/');
    const body = request?.json();
    expect(body.segments).toEqual([
      {
        client_id: 'a-closed',
        server_id: null,
        activity_id: 2,
        start_time: CLOSED_A.start_time,
        end_time: CLOSED_A.end_time,
      },
      {
        client_id: 'b-closed',
        server_id: null,
        activity_id: 3,
        start_time: CLOSED_B.start_time,
        end_time: CLOSED_B.end_time,
      },
    ]);
    expect(body.open_segment).toEqual({
      client_id: 'c-open',
      server_id: 41,
      activity_id: 1,
      start_time: OPEN.start_time,
    });
    expect(body.offline_since).toBe('2026-01-01T06:00:00.000Z');
    expect(body.offline_until).toBe(body.client_now);

    expect(await store.allSegments()).toEqual([]);
    expect(await store.getMeta(MetaKeys.offlineSince)).toBeNull();
    expect(status.value).toMatchObject({ pending: 0, syncing: false, lastSyncedCount: 3 });
  });

  it('keeps what the service did not apply, and offlineSince with it', async () => {
    reply = appliedReply(['a-closed', 'c-open']);
    await uploader.syncOfflineSegments(7);
    expect((await store.allSegments()).map((s) => s.client_id)).toEqual(['b-closed']);
    expect(await store.getMeta(MetaKeys.offlineSince)).toBe('2026-01-01T06:00:00.000Z');
    expect(status.value).toMatchObject({ pending: 1, lastSyncedCount: 2 });
  });

  it("leaves another user's segments and offlineSince alone", async () => {
    await store.putSegment(OTHER_USER);
    reply = appliedReply(['a-closed', 'b-closed', 'c-open', 'd-other']);
    await uploader.syncOfflineSegments(7);
    const body = server.requests[0]?.json();
    expect(JSON.stringify(body)).not.toContain('d-other');
    expect((await store.allSegments()).map((s) => s.client_id)).toEqual(['d-other']);
    expect(await store.getMeta(MetaKeys.offlineSince)).toBe('2026-01-01T06:00:00.000Z');
  });

  it('forgets offlineSince when nothing of anyone waits', async () => {
    await store.clearSegments();
    expect(await uploader.syncOfflineSegments(7)).toEqual({ synced: false, currentEntry: null });
    expect(server.requests).toHaveLength(0);
    expect(await store.getMeta(MetaKeys.offlineSince)).toBeNull();
  });

  it('changes nothing when the upload fails', async () => {
    reply = () => json(500, { detail: 'boom' });
    expect(await uploader.syncOfflineSegments(7)).toEqual({ synced: false, currentEntry: null });
    expect(await store.allSegments()).toHaveLength(3);
    expect(status.value.syncing).toBe(false);
  });

  it('does not upload while offline, nor twice at once', async () => {
    monitor.markServiceReachable(false);
    expect((await uploader.syncOfflineSegments(7)).synced).toBe(false);
    monitor.markServiceReachable(true);
    reply = appliedReply(['a-closed']);
    const [first, second] = await Promise.all([
      uploader.syncOfflineSegments(7),
      uploader.syncOfflineSegments(7),
    ]);
    expect([first.synced, second.synced]).toEqual([true, false]);
    expect(server.requests).toHaveLength(1);
  });
});

describe('SyncStatus', () => {
  it("counts only the user's pending segments and reports real changes only", async () => {
    await store.putSegment(OTHER_USER);
    const listener = vi.fn();
    status.subscribe(listener);
    await status.refreshPending(7);
    await status.refreshPending(7);
    status.setSyncing(false);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(status.value.pending).toBe(3);
    status.setSyncing(true);
    status.setLastSynced(2, 1234);
    expect(status.value).toEqual({
      pending: 3,
      syncing: false,
      lastSyncedCount: 2,
      lastSyncedAt: 1234,
    });
    expect(listener).toHaveBeenCalledTimes(3);
  });
});
