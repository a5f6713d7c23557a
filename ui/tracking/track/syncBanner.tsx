// The line above the page header that tells what happens to tracking while the
// service is out of reach, and while and after it is uploaded.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { SyncStatusState } from '../../services/offlineSync';

/** How long "Synced …" stays after an upload. */
export const SYNCED_NOTICE_MS = 4000;

function changes(count: number): string {
  return `${count} ${count === 1 ? 'change' : 'changes'}`;
}

export interface BannerInput {
  displayOnline: boolean;
  pending: number;
  syncing: boolean;
  /** Count of the upload that has just finished, while its notice is due; else null. */
  justSynced: number | null;
}

export function syncBannerText({
  displayOnline,
  pending,
  syncing,
  justSynced,
}: BannerInput): string | null {
  if (!displayOnline) {
    return pending > 0
      ? `Offline — ${changes(pending)} saved on this device, will sync when you’re back online.`
      : 'Offline — tracking is saved on this device and will sync when you’re back online.';
  }
  if (syncing) return pending > 0 ? `Syncing ${changes(pending)}…` : 'Syncing…';
  if (justSynced !== null && justSynced > 0) return `Synced ${changes(justSynced)}.`;
  return null;
}

/** The count of an upload that finished since mount, for `SYNCED_NOTICE_MS`. */
function useJustSynced(status: SyncStatusState): number | null {
  const seenAt = useRef(status.lastSyncedAt);
  const [justSynced, setJustSynced] = useState<number | null>(null);
  useEffect(() => {
    if (status.lastSyncedAt === seenAt.current) return undefined;
    seenAt.current = status.lastSyncedAt;
    if (status.lastSyncedCount <= 0) return undefined;
    setJustSynced(status.lastSyncedCount);
    const timer = setTimeout(() => setJustSynced(null), SYNCED_NOTICE_MS);
    return () => clearTimeout(timer);
    // Only a new upload time starts the notice; the count travels with it.
  }, [status.lastSyncedAt]);
  return justSynced;
}

export function SyncBanner({
  displayOnline,
  status,
}: {
  displayOnline: boolean;
  status: SyncStatusState;
}) {
  const justSynced = useJustSynced(status);
  const text = syncBannerText({
    displayOnline,
    pending: status.pending,
    syncing: status.syncing,
    justSynced,
  });
  if (!text) return null;
  const tone = !displayOnline ? 'offline' : status.syncing ? 'syncing' : 'synced';
  return (
    <div class={`track-banner track-banner-${tone}`} role="status">
      {text}
    </div>
  );
}
