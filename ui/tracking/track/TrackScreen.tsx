// "/track": every trackable activity with today's (or the period's) time; one
// click starts, switches or stops tracking.
import { Maximize2, Minimize2 } from 'lucide';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useDisplayOnline } from '../../frame/connectivity';
import { navigate } from '../../frame/router';
import { Spinner } from '../../frame/Spinner';
import { useToast } from '../../frame/ToastProvider';
import { useAuth } from '../../services/auth/AuthProvider';
import { ActivitiesFacade, AreasFacade } from '../../services/cacheFacades';
import { getClientServices } from '../../services/clientServices';
import type { SyncStatusState } from '../../services/offlineSync';
import { formatCalendarDay } from '../../stats/periods/calendar';
import { PeriodSelector } from '../../stats/controls/PeriodSelector';
import { ViewModeSelector, type ViewMode } from '../../stats/controls/ViewModeSelector';
import { useNarrowWindow } from '../../stats/controls/useNarrowWindow';
import { ActivityForm } from '../form';
import type { Activity, ActivityRequest } from '../records';
import { LineGlyph } from '../selector/LineGlyph';
import { TileGrid } from '../tiles/TileGrid';
import { useTimeTracking } from '../TimeTrackingProvider';
import type { ActivityActions } from './ActivityMenu';
import { DeleteActivityDialog } from './DeleteActivityDialog';
import { FullWindow, HistoryPanePlaceholder } from './FullWindow';
import type { Pane } from './fullWindow';
import { AlphabeticalArrangement, AreaArrangement, TreeArrangement } from './ListArrangements';
import type { TrackPeriod } from './periodFigures';
import { SyncBanner } from './syncBanner';
import {
  effectiveViewMode,
  readCollapsedNodes,
  readPeriod,
  readScrollPositions,
  readViewMode,
  writeCollapsedNodes,
  writePeriod,
  writeScrollPosition,
  writeViewMode,
} from './trackSettings';
import { useCacheSlice } from './useDataCache';
import { usePeriodFigures } from './usePeriodFigures';
import './track.css';

/** How often the screen checks whether the local date has changed. */
export const DATE_CHECK_INTERVAL_MS = 60_000;

export function TrackScreen() {
  const { isInitializing, isLoading, isAuthenticated } = useAuth();
  useEffect(() => {
    if (!isInitializing && !isLoading && !isAuthenticated) navigate('/signin', { replace: true });
  }, [isInitializing, isLoading, isAuthenticated]);
  if (isInitializing || isLoading) {
    return (
      <div class="centred-status" role="status">
        <Spinner />
        <p>Loading...</p>
      </div>
    );
  }
  if (!isAuthenticated) return null;
  return <TrackPage />;
}

function useSyncStatus(): SyncStatusState {
  const status = getClientServices().syncStatus;
  const [state, setState] = useState(status.value);
  useEffect(() => {
    setState(status.value);
    return status.subscribe(setState);
  }, [status]);
  return state;
}

type FormState = { mode: 'add' } | { mode: 'edit'; activity: Activity } | null;

function TrackPage() {
  const services = getClientServices();
  const cache = services.dataCache;
  const { user } = useAuth();
  const useAreas = user?.use_areas !== false;
  const { showToast } = useToast();
  const tracking = useTimeTracking();
  const trackingRef = useRef(tracking);
  trackingRef.current = tracking;

  const activitiesFacade = useMemo(
    () => new ActivitiesFacade({ cache, session: services.session, showToast }),
    // The facade lives as long as the screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [cache],
  );
  useEffect(() => () => activitiesFacade.dispose(), [activitiesFacade]);
  useEffect(() => {
    if (!useAreas) return undefined;
    const areasFacade = new AreasFacade({ cache, session: services.session, showToast });
    return () => areasFacade.dispose();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cache, useAreas]);

  const activities = useCacheSlice(cache, (s) => s.activities);
  const areas = useCacheSlice(cache, (s) => s.areas);
  const activitiesLoaded = useCacheSlice(cache, (s) => s.activitiesFetchedAt !== null);
  const displayOnline = useDisplayOnline();
  const syncStatus = useSyncStatus();
  const narrow = useNarrowWindow();

  const [storedView, setStoredView] = useState<ViewMode>(readViewMode);
  const [period, setPeriod] = useState<TrackPeriod>(readPeriod);
  const view = effectiveViewMode(storedView, useAreas);
  const [collapsed, setCollapsed] = useState<ReadonlySet<number>>(readCollapsedNodes);
  const [form, setForm] = useState<FormState>(null);
  const [deleting, setDeleting] = useState<Activity | null>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const [pane, setPane] = useState<Pane>('tracking');

  // "?fullscreen=history" opens the history pane; the address then becomes "/track".
  useEffect(() => {
    const params = new URLSearchParams(window.location.search);
    if (params.get('fullscreen') === 'history') {
      setFullscreen(true);
      setPane('history');
      navigate('/track', { replace: true });
    }
  }, []);

  // A new day makes today's figures stale.
  useEffect(() => {
    let seen = formatCalendarDay(new Date());
    const timer = setInterval(() => {
      const today = formatCalendarDay(new Date());
      if (today === seen) return;
      seen = today;
      void activitiesFacade.refetchActivities(true, true);
      trackingRef.current.refreshCurrentTracking().catch(() => {});
    }, DATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [activitiesFacade]);

  // A stop: the service's figures now hold the finished entry.
  const hadEntry = useRef(tracking.currentEntry !== null);
  useEffect(() => {
    const has = tracking.currentEntry !== null;
    if (hadEntry.current && !has) void activitiesFacade.refetchActivities(true, true);
    hadEntry.current = has;
  }, [tracking.currentEntry, activitiesFacade]);

  useEffect(() => {
    const onFocus = () => {
      void activitiesFacade.refetchActivities(true, false);
      trackingRef.current.refreshCurrentTracking().catch(() => {});
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [activitiesFacade]);

  const { activities: displayed, loading: periodLoading } = usePeriodFigures(
    cache,
    period,
    activities,
    tracking.currentEntry,
  );

  const onActivate = useCallback((activity: Activity) => {
    if (!activity.trackable) return;
    const { currentEntry, startTracking, stopTracking, switchTracking } = trackingRef.current;
    const action =
      currentEntry?.activity_id === activity.id
        ? stopTracking()
        : currentEntry
          ? switchTracking(activity.id)
          : startTracking(activity.id);
    action.catch((err: unknown) => console.error('Failed to update tracking:', err));
  }, []);

  const actions = useMemo<ActivityActions>(
    () => ({
      onEdit: (activity) => setForm({ mode: 'edit', activity }),
      onDelete: (activity) => setDeleting(activity),
    }),
    [],
  );
  const onAdd = useCallback(() => setForm({ mode: 'add' }), []);

  const toggleCollapsed = useCallback((id: number) => {
    setCollapsed((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      writeCollapsedNodes(next);
      return next;
    });
  }, []);

  useScrollMemory(view, activities.length > 0 && !fullscreen);

  const chooseView = (mode: ViewMode) => {
    setStoredView(mode);
    writeViewMode(mode);
  };
  const choosePeriod = (value: TrackPeriod) => {
    setPeriod(value);
    writePeriod(value);
  };

  const exitFullscreen = useCallback(() => {
    setFullscreen(false);
    setPane('tracking');
  }, []);

  const arrangementProps = {
    activities: displayed,
    areas,
    useAreas,
    currentEntry: tracking.currentEntry,
    actions,
    onActivate,
  };
  const listLoading = !activitiesLoaded && activities.length === 0;
  const panelBody = listLoading ? (
    <p class="track-status" role="status">
      Loading...
    </p>
  ) : view === 'tiles' ? (
    <TileGrid
      activities={displayed}
      currentEntry={tracking.currentEntry}
      cache={cache}
      fullscreen={fullscreen}
      onActivate={onActivate}
      onAdd={onAdd}
      actions={actions}
      scrollContainer={fullscreen ? () => document.querySelector('.full-window-pane') : undefined}
    />
  ) : view === 'tree' ? (
    <TreeArrangement
      {...arrangementProps}
      collapsed={collapsed}
      onToggleCollapsed={toggleCollapsed}
    />
  ) : view === 'areas' ? (
    <AreaArrangement {...arrangementProps} />
  ) : (
    <AlphabeticalArrangement {...arrangementProps} />
  );

  const panel = (
    <div class={`track-panel card ${periodLoading ? 'faded' : ''}`} data-view={view}>
      <div class="track-panel-top">
        {/* The pomodoro pill's place. */}
        <div class="track-pomodoro-slot" />
        <button
          type="button"
          class="icon-button"
          title={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
          aria-label={fullscreen ? 'Exit fullscreen' : 'Fullscreen'}
          onClick={() => (fullscreen ? exitFullscreen() : setFullscreen(true))}
        >
          <LineGlyph node={fullscreen ? Minimize2 : Maximize2} size={18} />
        </button>
      </div>
      {panelBody}
    </div>
  );

  return (
    <main class="page track-page">
      <SyncBanner displayOnline={displayOnline} status={syncStatus} />
      <header class="track-header">
        <div class="track-title">
          <h1>Track Activities</h1>
          {!narrow && <p class="muted">Click an activity to start tracking</p>}
        </div>
        <div class="track-selectors">
          <PeriodSelector value={period} onChange={choosePeriod} narrow={narrow} />
          <ViewModeSelector
            value={view}
            onChange={chooseView}
            useAreas={useAreas}
            narrow={narrow}
          />
        </div>
      </header>
      {/* The pomodoro nudge banner's place. */}
      {fullscreen ? (
        <FullWindow
          pane={pane}
          onPaneChange={setPane}
          onExit={exitFullscreen}
          tracking={panel}
          history={<HistoryPanePlaceholder />}
        />
      ) : (
        panel
      )}
      {form && (
        <ActivityForm
          open
          onClose={() => setForm(null)}
          activity={form.mode === 'edit' ? form.activity : null}
          activities={activities}
          areas={areas}
          useAreas={useAreas}
          trackableForced
          onSubmit={(body: ActivityRequest, id: number | null) =>
            id === null
              ? activitiesFacade.addActivity(body)
              : activitiesFacade.updateActivity(id, body)
          }
        />
      )}
      {deleting && (
        <DeleteActivityDialog
          activity={deleting}
          activities={activities}
          onDelete={(id, mode) => activitiesFacade.deleteActivity(id, mode)}
          onDeleted={() => {
            setDeleting(null);
            trackingRef.current.refreshCurrentTracking().catch(() => {});
          }}
          onClose={() => setDeleting(null)}
        />
      )}
    </main>
  );
}

/**
 * Remembers each arrangement's scroll offset (written at most once per frame) and restores it
 * when the arrangement changes, and once when activities first appear.
 */
function useScrollMemory(view: ViewMode, ready: boolean): void {
  const viewRef = useRef(view);
  viewRef.current = view;
  const restoredOnce = useRef(false);

  useEffect(() => {
    let frame = 0;
    const onScroll = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        writeScrollPosition(viewRef.current, window.scrollY);
      });
    };
    window.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      window.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
    };
  }, []);

  const firstView = useRef(true);
  useEffect(() => {
    if (firstView.current) {
      firstView.current = false;
      return undefined;
    }
    const frame = requestAnimationFrame(() => window.scrollTo(0, readScrollPositions()[view]));
    return () => cancelAnimationFrame(frame);
  }, [view]);

  useEffect(() => {
    if (!ready || restoredOnce.current) return undefined;
    restoredOnce.current = true;
    const offset = readScrollPositions()[viewRef.current];
    if (offset <= 0) return undefined;
    const frame = requestAnimationFrame(() => window.scrollTo(0, offset));
    return () => cancelAnimationFrame(frame);
  }, [ready]);
}
