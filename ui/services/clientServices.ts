// The client services of one window, created together at first use so that
// the REST client, the connectivity monitor, the offline store and the data
// cache all see each other. Each web view (main window, floating panel) has
// its own set.
import { ApiClient, type ApiClientOptions } from './apiClient';
import { ConnectivityMonitor } from './connectivity';
import { DataCache } from './dataCache';
import { OfflineStore } from './offlineStore';
import { OfflineUploader, SyncStatus, type OfflineSyncResult } from './offlineSync';
import { RealtimeChannel, type RealtimeChannelOptions } from './realtime';
import { SessionStore } from './session';

export interface ClientServices {
  session: SessionStore;
  connectivity: ConnectivityMonitor;
  api: ApiClient;
  offlineStore: OfflineStore;
  syncStatus: SyncStatus;
  dataCache: DataCache;
  /** Uploads the user's offline segments; one upload at a time per window. */
  syncOfflineSegments(userId: number | null): Promise<OfflineSyncResult>;
  /** A new real-time channel of its owner's; the owner disposes it. */
  createRealtimeChannel(options: Omit<RealtimeChannelOptions, 'auth'>): RealtimeChannel;
  dispose(): void;
}

export interface ClientServicesOptions {
  api?: Partial<Omit<ApiClientOptions, 'session' | 'connectivity'>>;
  indexedDB?: IDBFactory | null;
}

export function createClientServices(options: ClientServicesOptions = {}): ClientServices {
  const session = new SessionStore();
  const connectivity = new ConnectivityMonitor();
  const api = new ApiClient({ ...options.api, session, connectivity });
  const offlineStore = new OfflineStore(options.indexedDB);
  const syncStatus = new SyncStatus(offlineStore);
  const uploader = new OfflineUploader({
    api,
    store: offlineStore,
    connectivity,
    status: syncStatus,
  });
  const dataCache = new DataCache({ api, session, store: offlineStore, connectivity });
  return {
    session,
    connectivity,
    api,
    offlineStore,
    syncStatus,
    dataCache,
    syncOfflineSegments: (userId) => uploader.syncOfflineSegments(userId),
    createRealtimeChannel: (channelOptions) =>
      new RealtimeChannel({
        ...channelOptions,
        auth: {
          getAccessToken: () => session.getAccessToken(),
          refreshToken: () => api.refreshToken(),
        },
      }),
    dispose() {
      dataCache.dispose();
      syncStatus.dispose();
      connectivity.dispose();
      api.dispose();
      void offlineStore.close();
    },
  };
}

let windowServices: ClientServices | null = null;

/** This window's services, created at first use. */
export function getClientServices(): ClientServices {
  windowServices ??= createClientServices();
  return windowServices;
}

/** Releases this window's services; the next use creates a fresh set. */
export function disposeClientServices(): void {
  windowServices?.dispose();
  windowServices = null;
}

/** The window's offline upload. */
export function syncOfflineSegments(userId: number | null): Promise<OfflineSyncResult> {
  return getClientServices().syncOfflineSegments(userId);
}
