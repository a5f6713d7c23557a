// The offline database: intervals tracked while the service was unreachable,
// the mirror of the running entry, and snapshots of the reference lists.
// Nothing here ever fails: without a usable database reads give nothing and
// writes are lost, and the window carries on.
import { wrap, type DBSchema, type IDBPDatabase } from 'idb';
import type { IsoInstant } from '../tracking/records';
import { OfflineDb, type MetaKey } from './storageKeys';

/** How an activity is drawn while its record cannot be loaded. */
export interface ActivitySnapshot {
  name: string;
  icon: string | null;
  icon_color: string | null;
}

/** One interval of tracking recorded on this device while offline. */
export interface OfflineSegment {
  /** Key: a random UUID, or "seg-<ms>-<hex>" where the runtime makes none. */
  client_id: string;
  user_id: number | null;
  activity_scoped_id: number;
  activity_snapshot: ActivitySnapshot;
  start_time: IsoInstant;
  /** Null while the interval still runs. */
  end_time: IsoInstant | null;
  status: 'pending';
  /** The service entry this interval continues, when one was running as the device went offline. */
  server_id: number | null;
  origin: 'local';
}

/** The running entry as last known, so that a restart without the service can show it. */
export interface ActiveSegmentMirror {
  user_id: number | null;
  server_id: number | null;
  activity_scoped_id: number;
  activity_snapshot: ActivitySnapshot;
  start_time: IsoInstant;
  today_start_time: IsoInstant | null;
  origin: 'server' | 'local';
  mirrored_at: IsoInstant;
}

interface MetaRecord {
  key: string;
  value: unknown;
}

interface OfflineSchema extends DBSchema {
  segments: {
    key: string;
    value: OfflineSegment;
    indexes: { status: string; start_time: string };
  };
  meta: {
    key: string;
    value: MetaRecord;
  };
}

type Database = IDBPDatabase<OfflineSchema>;

/** A key for a new segment. */
export function newSegmentId(): string {
  try {
    if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') {
      return crypto.randomUUID();
    }
  } catch {
    // Fall through to the time-based form.
  }
  const hex = Math.floor(Math.random() * 0x100000000)
    .toString(16)
    .padStart(8, '0');
  return `seg-${Date.now()}-${hex}`;
}

function createStores(db: IDBDatabase): void {
  if (!db.objectStoreNames.contains(OfflineDb.stores.segments)) {
    const segments = db.createObjectStore(OfflineDb.stores.segments, { keyPath: 'client_id' });
    segments.createIndex(OfflineDb.segmentIndexes.status, 'status', { unique: false });
    segments.createIndex(OfflineDb.segmentIndexes.startTime, 'start_time', { unique: false });
  }
  if (!db.objectStoreNames.contains(OfflineDb.stores.meta)) {
    db.createObjectStore(OfflineDb.stores.meta, { keyPath: 'key' });
  }
}

// Opened by hand rather than with idb's openDB so that the factory can be chosen.
function open(factory: IDBFactory | undefined): Promise<Database | null> {
  if (!factory) return Promise.resolve(null);
  return new Promise<Database | null>((resolve) => {
    let settled = false;
    const settle = (db: IDBDatabase | null): void => {
      if (settled) {
        db?.close();
        return;
      }
      settled = true;
      resolve(db ? (wrap(db) as unknown as Database) : null);
    };
    try {
      const request = factory.open(OfflineDb.name, OfflineDb.version);
      request.onupgradeneeded = () => createStores(request.result);
      // Another page holds an older version open: work without the database rather than wait.
      request.onblocked = () => settle(null);
      request.onerror = () => settle(null);
      request.onsuccess = () => settle(request.result);
    } catch {
      settle(null);
    }
  });
}

export class OfflineStore {
  private database: Promise<Database | null> | null = null;
  private readonly factory: IDBFactory | undefined;

  /** `factory` defaults to the runtime's indexed database; null means there is none. */
  constructor(factory?: IDBFactory | null) {
    if (factory === null) this.factory = undefined;
    else this.factory = factory ?? (typeof indexedDB !== 'undefined' ? indexedDB : undefined);
  }

  /** Opened at first use and kept for the window's life. */
  private db(): Promise<Database | null> {
    if (!this.database) {
      let factory: IDBFactory | undefined;
      try {
        factory = this.factory;
      } catch {
        factory = undefined;
      }
      this.database = open(factory).then((db) => {
        // The runtime may drop the connection (storage cleared); open again next time.
        if (db) db.addEventListener('close', () => (this.database = null));
        return db;
      });
    }
    return this.database;
  }

  private async attempt<T>(fallback: T, work: (db: Database) => Promise<T>): Promise<T> {
    try {
      const db = await this.db();
      return db ? await work(db) : fallback;
    } catch {
      return fallback;
    }
  }

  getMeta<T = unknown>(key: MetaKey): Promise<T | null> {
    return this.attempt<T | null>(null, async (db) => {
      const record = await db.get(OfflineDb.stores.meta, key);
      return record === undefined ? null : ((record.value ?? null) as T | null);
    });
  }

  putMeta(key: MetaKey, value: unknown): Promise<void> {
    return this.attempt(undefined, async (db) => {
      await db.put(OfflineDb.stores.meta, { key, value });
    });
  }

  deleteMeta(key: MetaKey): Promise<void> {
    return this.attempt(undefined, (db) => db.delete(OfflineDb.stores.meta, key));
  }

  putSegment(segment: OfflineSegment): Promise<void> {
    return this.attempt(undefined, async (db) => {
      await db.put(OfflineDb.stores.segments, segment);
    });
  }

  /** Every segment in key order (ascending `client_id`), not in time order. */
  allSegments(): Promise<OfflineSegment[]> {
    return this.attempt<OfflineSegment[]>([], (db) => db.getAll(OfflineDb.stores.segments));
  }

  async pendingSegments(): Promise<OfflineSegment[]> {
    return (await this.allSegments()).filter((segment) => segment.status === 'pending');
  }

  deleteSegment(clientId: string): Promise<void> {
    return this.attempt(undefined, (db) => db.delete(OfflineDb.stores.segments, clientId));
  }

  clearSegments(): Promise<void> {
    return this.attempt(undefined, (db) => db.clear(OfflineDb.stores.segments));
  }

  clearMeta(): Promise<void> {
    return this.attempt(undefined, (db) => db.clear(OfflineDb.stores.meta));
  }

  /** Closes the connection; a later operation opens it again. */
  async close(): Promise<void> {
    const pending = this.database;
    this.database = null;
    try {
      (await pending)?.close();
    } catch {
      // Nothing held.
    }
  }
}
