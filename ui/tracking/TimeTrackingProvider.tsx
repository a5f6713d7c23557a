import { createContext, type ComponentChildren } from 'preact';
import { useContext, useEffect, useMemo, useState } from 'preact/hooks';
import { useAuth } from '../services/auth/AuthProvider';
import { getClientServices } from '../services/clientServices';
import type { RealtimeMessage } from '../services/realtime';
import { createTrackingController } from './createTrackingController';
import {
  TrackingController,
  type PomodoroMessageHandler,
  type SuggestionPrefetcher,
  type TimeTrackingState,
} from './trackingController';

export interface TimeTrackingContextValue extends TimeTrackingState {
  startTracking(activityId: number): Promise<void>;
  switchTracking(activityId: number): Promise<void>;
  stopTracking(): Promise<void>;
  deleteTimeEntry(entryId: number): Promise<void>;
  refreshCurrentTracking(): Promise<void>;
  clearError(): void;
  refreshNotification(): void;
  wsSend(message: RealtimeMessage): void;
  /** The pomodoro engine's slot: stores its handler; the returned release empties it if still its own. */
  onPomodoroMessage(handler: PomodoroMessageHandler): () => void;
  /** Plugs in the activity selector's suggestion prefetch (null removes it). */
  setSuggestionPrefetcher(prefetcher: SuggestionPrefetcher | null): void;
}

const TimeTrackingContext = createContext<TimeTrackingContextValue | null>(null);

/**
 * The window's one tracking controller. Mount it inside `AuthProvider` and outside every
 * screen; `controller` lets a test or harness supply its own.
 */
export function TimeTrackingProvider({
  children,
  controller: given,
}: {
  children?: ComponentChildren;
  controller?: TrackingController;
}) {
  const { isAuthenticated, user } = useAuth();
  const controller = useMemo(() => given ?? createTrackingController(getClientServices()), [given]);
  const [state, setState] = useState(controller.value);

  useEffect(() => {
    const unsubscribe = controller.subscribe(setState);
    setState(controller.value);
    return () => {
      unsubscribe();
      // A supplied controller belongs to whoever made it.
      if (!given) controller.dispose();
    };
  }, [controller, given]);

  const userId = typeof user?.id === 'number' ? user.id : null;
  useEffect(() => {
    controller.setSession({ signedIn: isAuthenticated, userId });
  }, [controller, isAuthenticated, userId]);

  const value = useMemo<TimeTrackingContextValue>(
    () => ({
      ...state,
      startTracking: (id) => controller.startTracking(id),
      switchTracking: (id) => controller.switchTracking(id),
      stopTracking: () => controller.stopTracking(),
      deleteTimeEntry: (id) => controller.deleteTimeEntry(id),
      refreshCurrentTracking: () => controller.refreshCurrentTracking(),
      clearError: () => controller.clearError(),
      refreshNotification: () => controller.refreshNotification(),
      wsSend: (message) => controller.wsSend(message),
      onPomodoroMessage: (handler) => controller.setPomodoroHandler(handler),
      setSuggestionPrefetcher: (prefetcher) => controller.setSuggestionPrefetcher(prefetcher),
    }),
    [state, controller],
  );

  return <TimeTrackingContext.Provider value={value}>{children}</TimeTrackingContext.Provider>;
}

export function useTimeTracking(): TimeTrackingContextValue {
  const value = useContext(TimeTrackingContext);
  if (!value) throw new Error('useTimeTracking must be used inside TimeTrackingProvider');
  return value;
}

/** Null outside the provider, for parts that may show before it (or without it). */
export function useOptionalTimeTracking(): TimeTrackingContextValue | null {
  return useContext(TimeTrackingContext);
}

/** Whether an entry is running. */
export function useTrackingRunning(): boolean {
  const value = useOptionalTimeTracking();
  return Boolean(value?.currentEntry?.is_active);
}
