// One window of the client as the end-to-end tests drive it: the window's real
// services and tracking controller, signed in with the session the test put in
// local storage, reachable from the test through `window.tracking`.
import { getClientServices } from '../../../ui/services/clientServices';
import { MetaKeys } from '../../../ui/services/storageKeys';
import { createTrackingController } from '../../../ui/tracking/createTrackingController';
import type { TimeEntry } from '../../../ui/tracking/records';

const services = getClientServices();
const controller = createTrackingController(services);
const userId = services.session.currentUserId();
controller.setSession({ signedIn: userId !== null, userId });

/** When this window's controller last changed its running entry, by wall clock. */
let changedAt = Date.now();
let lastEntry: TimeEntry | null = null;
controller.subscribe((state) => {
  if (state.currentEntry !== lastEntry) {
    lastEntry = state.currentEntry;
    changedAt = Date.now();
  }
});

async function act(work: () => Promise<void>): Promise<number> {
  const at = Date.now();
  await work();
  return at;
}

const tracking = {
  state: () => ({ ...controller.value, changedAt, online: services.connectivity.isOnline() }),
  start: (activityId: number) => act(() => controller.startTracking(activityId)),
  switch: (activityId: number) => act(() => controller.switchTracking(activityId)),
  stop: () => act(() => controller.stopTracking()),
  segments: async () => {
    await controller.whenStoreIdle();
    return services.offlineStore.allSegments();
  },
  offlineSince: () => services.offlineStore.getMeta(MetaKeys.offlineSince),
  pending: () => services.syncStatus.value.pending,
};

declare global {
  interface Window {
    tracking: typeof tracking;
  }
}

window.tracking = tracking;
