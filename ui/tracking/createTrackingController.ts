import type { ClientServices } from '../services/clientServices';
import { incrementNudgeTrackingCount } from './nudgeCounter';
import { prefetchActivitySuggestions } from './selector/suggestionCache';
import { TrackingController } from './trackingController';

/** A controller bound to this window's client services. */
export function createTrackingController(services: ClientServices): TrackingController {
  const controller = new TrackingController({
    api: services.api,
    connectivity: services.connectivity,
    store: services.offlineStore,
    refreshPending: (userId) => services.syncStatus.refreshPending(userId),
    syncOfflineSegments: (userId) => services.syncOfflineSegments(userId),
    cache: services.dataCache,
    createChannel: (options) => services.createRealtimeChannel(options),
    countTrackingStart: incrementNudgeTrackingCount,
  });
  controller.setSuggestionPrefetcher((activityId) =>
    prefetchActivitySuggestions(services.api, activityId),
  );
  return controller;
}
