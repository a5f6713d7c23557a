// The tiles arrangement: every trackable activity as a square on a grid the
// user arranges freely. The layout is stored on the service in canonical
// twelve-column cells; this grid draws it in as many columns as fit.
import { Plus } from 'lucide';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { Link } from '../../frame/router';
import type { DataCache } from '../../services/dataCache';
import { ActivityIcon } from '../icons';
import type { Activity, Tile, TimeEntry } from '../records';
import { LineGlyph } from '../selector/LineGlyph';
import type { ActivityActions } from '../track/ActivityMenu';
import { reducedAnimations } from '../track/trackSettings';
import { useCacheSlice } from '../track/useDataCache';
import { TileFace } from './TileFace';
import {
  TILE_GAP_PX,
  canonicalIndex,
  cellAt,
  completeLayout,
  gridLayout,
  moveTile,
  placeAtCell,
  placeTiles,
  rowsToDraw,
  tilesFromVisual,
  visualToCanonical,
  type Cell,
} from './tileLayout';
import './tiles.css';

/** Press-and-hold before a touch drag or an add on an empty cell begins. */
export const HOLD_MS = 500;
/** When the hold ring starts to show. */
export const HOLD_FEEDBACK_MS = 100;
/** Movement that cancels a hold. */
export const HOLD_SLOP_PX = 10;
/** Mouse movement that turns a press into a drag. */
export const DRAG_THRESHOLD_PX = 5;
/** Touch drag: distance from the viewport edge that scrolls, and the step per frame. */
export const AUTO_SCROLL_EDGE_PX = 100;
export const AUTO_SCROLL_STEP_PX = 12;

export interface TileGridProps {
  activities: readonly Activity[];
  currentEntry: TimeEntry | null;
  cache: DataCache;
  fullscreen: boolean;
  onActivate(activity: Activity): void;
  /** Opens the activity form for a new activity; adding is offered only when given. */
  onAdd?(): void;
  actions?: ActivityActions;
  /** The element that scrolls during a touch drag near the edges (the page by default). */
  scrollContainer?: () => HTMLElement | null;
}

interface DragState {
  activityId: number;
  kind: 'mouse' | 'touch';
  startX: number;
  startY: number;
  active: boolean;
  moved: number;
}

function logFailure(message: string) {
  return (err: unknown) => console.error(message, err);
}

function haptic(_kind: 'light' | 'medium'): void {
  // The desktop offers no haptics.
}

/** The panel width, measured at most once per animation frame. */
function usePanelWidth(ref: { current: HTMLElement | null }): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return undefined;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setWidth(element.clientWidth || element.getBoundingClientRect().width || window.innerWidth);
    };
    measure();
    if (typeof ResizeObserver === 'undefined') {
      const onResize = () => (frame ||= requestAnimationFrame(measure));
      window.addEventListener('resize', onResize);
      return () => {
        window.removeEventListener('resize', onResize);
        cancelAnimationFrame(frame);
      };
    }
    const observer = new ResizeObserver(() => {
      frame ||= requestAnimationFrame(measure);
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [ref]);
  return width;
}

export function TileGrid({
  activities,
  currentEntry,
  cache,
  fullscreen,
  onActivate,
  onAdd,
  actions,
  scrollContainer,
}: TileGridProps) {
  const storedTiles = useCacheSlice(cache, (state) => state.tilePositions);
  const fetchedAt = useCacheSlice(cache, (state) => state.tilePositionsFetchedAt);
  // The user's changes show at once; a new list from the cache replaces them. Derived in render
  // rather than copied in an effect, so that no effect ever sees the old list beside the new one.
  const [localChange, setLocalChange] = useState<{ over: readonly Tile[]; tiles: readonly Tile[] }>(
    { over: storedTiles, tiles: storedTiles },
  );
  const localTiles = localChange.over === storedTiles ? localChange.tiles : storedTiles;
  const storedRef = useRef(storedTiles);
  storedRef.current = storedTiles;
  const setLocalTiles = useCallback(
    (tiles: readonly Tile[]) => setLocalChange({ over: storedRef.current, tiles }),
    [],
  );

  // A snapshot from the offline database may show first; only the service's list may be completed.
  const [loadedFromService, setLoadedFromService] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);
  useEffect(() => {
    let live = true;
    let unsubscribe = () => {};
    cache.fetchTilePositions().then(
      () => {
        if (!live) return;
        // Another load was already running: its answer is the one to wait for.
        if (!cache.value.isLoadingTilePositions) {
          setLoadedFromService(true);
          return;
        }
        unsubscribe = cache.subscribe((state) => {
          if (state.isLoadingTilePositions || !live) return;
          unsubscribe();
          setLoadedFromService(true);
        });
      },
      (err: unknown) => {
        logFailure('Failed to load tile positions:')(err);
        // Draw the activities anyway, in list order; only a layout from the service is completed.
        if (live) setLoadFailed(true);
      },
    );
    return () => {
      live = false;
      unsubscribe();
    };
  }, [cache]);

  const panelRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const width = usePanelWidth(panelRef);
  const { columns, size } = gridLayout(width || 1200);

  const trackable = useMemo(() => activities.filter((a) => a.trackable), [activities]);
  const trackableIds = useMemo(() => trackable.map((a) => a.id), [trackable]);
  const idsKey = trackableIds.join(',');

  // Canonical and visual linear indices coincide; only their cells differ by grid width.
  const placed = useMemo(() => {
    const cells = placeTiles(trackableIds, localTiles);
    return new Map([...cells].map(([id, cell]) => [id, canonicalIndex(cell)]));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [idsKey, localTiles]);

  const save = useCallback(
    (tiles: Tile[]) => {
      setLocalTiles(tiles);
      cache.saveTilePositions(tiles).catch(logFailure('Failed to save tile positions:'));
    },
    [cache, setLocalTiles],
  );

  // New activities: one created from a held cell goes there; the others are appended below.
  const pendingCell = useRef<Cell | null>(null);
  const completed = useRef(false);
  const knownIds = useRef<Set<number> | null>(null);
  useEffect(() => {
    const known = knownIds.current;
    knownIds.current = new Set(trackableIds);
    if (known) {
      const added = trackableIds.filter((id) => !known.has(id));
      if (added.length > 0) {
        const cell = pendingCell.current;
        if (cell) {
          pendingCell.current = null;
          save(placeAtCell(localTiles, added[added.length - 1]!, cell));
          return;
        }
        completed.current = false;
      }
    }
    if (!loadedFromService || trackableIds.length === 0 || pendingCell.current) return;
    if (completed.current) return;
    const stored = new Set(localTiles.map((tile) => tile.activityId));
    if (trackableIds.every((id) => stored.has(id))) return;
    completed.current = true;
    const list = completeLayout(trackableIds, localTiles);
    if (list && list.length > 0) save(list);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [idsKey, loadedFromService, localTiles]);

  // Drag and hold state. Refs carry what the window listeners read; state what is drawn.
  const drag = useRef<DragState | null>(null);
  const [dragId, setDragId] = useState<number | null>(null);
  const [hovered, setHovered] = useState<number | null>(null);
  const hoveredRef = useRef<number | null>(null);
  const [holdingTile, setHoldingTile] = useState<number | null>(null);
  const [holdingCell, setHoldingCell] = useState<number | null>(null);
  const [menuOpenId, setMenuOpenId] = useState<number | null>(null);
  const suppressClick = useRef(false);
  const ghostRef = useRef<HTMLDivElement>(null);
  const timers = useRef<number[]>([]);
  const cleanups = useRef<(() => void)[]>([]);
  const clearTimers = () => {
    for (const timer of timers.current) clearTimeout(timer);
    timers.current = [];
  };
  const endListeners = () => {
    for (const off of cleanups.current.splice(0)) off();
  };
  useEffect(
    () => () => {
      clearTimers();
      endListeners();
    },
    [],
  );

  const rows = rowsToDraw(
    placed.values(),
    columns,
    fullscreen ? Math.floor((window.innerHeight - 16 + TILE_GAP_PX) / (size + TILE_GAP_PX)) : 0,
  );

  const layoutRef = useRef({ columns, size, first: rows.first, placed });
  layoutRef.current = { columns, size, first: rows.first, placed };

  const cellFromPoint = (x: number, y: number): number | null => {
    const grid = gridRef.current;
    if (!grid) return null;
    const { columns: c, size: d, first } = layoutRef.current;
    const rect = grid.getBoundingClientRect();
    const content = c * d + (c - 1) * TILE_GAP_PX;
    const offset = (rect.width - content) / 2;
    const col = Math.floor((x - rect.left - offset) / (d + TILE_GAP_PX));
    const row = Math.floor((y - rect.top) / (d + TILE_GAP_PX)) + first;
    if (col < 0 || col > c - 1 || row < 0) return null;
    return row * c + col;
  };

  const setHover = (index: number | null) => {
    if (hoveredRef.current === index) return;
    hoveredRef.current = index;
    setHovered(index);
  };

  const moveGhost = (x: number, y: number) => {
    const ghost = ghostRef.current;
    if (ghost) ghost.style.transform = `translate(${x}px, ${y}px) translate(-50%, -50%)`;
  };

  const finishDrag = (drop: boolean) => {
    const state = drag.current;
    drag.current = null;
    clearTimers();
    endListeners();
    setHoldingTile(null);
    if (state?.active) {
      const target = hoveredRef.current;
      if (drop && target !== null) {
        const { columns: c, placed: current } = layoutRef.current;
        const moved = moveTile(current, state.activityId, target);
        if (moved) save(tilesFromVisual(moved, c));
      }
      suppressClick.current = true;
      requestAnimationFrame(() => (suppressClick.current = false));
    }
    setDragId(null);
    setHover(null);
  };

  const beginDrag = (state: DragState, x: number, y: number) => {
    state.active = true;
    setDragId(state.activityId);
    setHoldingTile(null);
    setMenuOpenId(null);
    requestAnimationFrame(() => moveGhost(x, y));
    setHover(cellFromPoint(x, y));
  };

  const onTileMouseDown = (activityId: number, event: MouseEvent) => {
    if (event.button !== 0 || drag.current) return;
    const state: DragState = {
      activityId,
      kind: 'mouse',
      startX: event.clientX,
      startY: event.clientY,
      active: false,
      moved: 0,
    };
    drag.current = state;
    const onMove = (e: MouseEvent) => {
      const dx = Math.abs(e.clientX - state.startX);
      const dy = Math.abs(e.clientY - state.startY);
      if (!state.active) {
        if (dx < DRAG_THRESHOLD_PX && dy < DRAG_THRESHOLD_PX) return;
        beginDrag(state, e.clientX, e.clientY);
      }
      e.preventDefault();
      moveGhost(e.clientX, e.clientY);
      setHover(cellFromPoint(e.clientX, e.clientY));
    };
    const onUp = () => finishDrag(true);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    cleanups.current.push(() => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
    });
  };

  const onTileTouchStart = (activityId: number, event: TouchEvent) => {
    const touch = event.touches[0];
    if (!touch || drag.current) return;
    const state: DragState = {
      activityId,
      kind: 'touch',
      startX: touch.clientX,
      startY: touch.clientY,
      active: false,
      moved: 0,
    };
    drag.current = state;
    let last = { x: touch.clientX, y: touch.clientY };
    let scrollFrame = 0;
    const autoScroll = () => {
      scrollFrame = 0;
      if (!state.active) return;
      const container = scrollContainer?.() ?? null;
      const top = container ? container.getBoundingClientRect().top : 0;
      const bottom = container ? container.getBoundingClientRect().bottom : window.innerHeight;
      let step = 0;
      if (last.y < top + AUTO_SCROLL_EDGE_PX) step = -AUTO_SCROLL_STEP_PX;
      else if (last.y > bottom - AUTO_SCROLL_EDGE_PX) step = AUTO_SCROLL_STEP_PX;
      if (step === 0) return;
      if (container) container.scrollTop += step;
      else window.scrollBy(0, step);
      setHover(cellFromPoint(last.x, last.y));
      scrollFrame = requestAnimationFrame(autoScroll);
    };
    timers.current.push(
      window.setTimeout(() => setHoldingTile(activityId), HOLD_FEEDBACK_MS),
      window.setTimeout(() => {
        haptic('medium');
        beginDrag(state, last.x, last.y);
        document.body.style.overflow = 'hidden';
      }, HOLD_MS),
    );
    const onMove = (e: TouchEvent) => {
      const t = e.touches[0];
      if (!t) return;
      last = { x: t.clientX, y: t.clientY };
      state.moved = Math.max(
        state.moved,
        Math.hypot(t.clientX - state.startX, t.clientY - state.startY),
      );
      if (!state.active) {
        if (state.moved > HOLD_SLOP_PX) {
          drag.current = null;
          clearTimers();
          endListeners();
          setHoldingTile(null);
        }
        return;
      }
      e.preventDefault();
      moveGhost(t.clientX, t.clientY);
      setHover(cellFromPoint(t.clientX, t.clientY));
      scrollFrame ||= requestAnimationFrame(autoScroll);
    };
    const onEnd = () => {
      document.body.style.overflow = '';
      cancelAnimationFrame(scrollFrame);
      if (state.active && state.moved <= DRAG_THRESHOLD_PX && actions) {
        drag.current = null;
        clearTimers();
        endListeners();
        setHoldingTile(null);
        setDragId(null);
        setHover(null);
        suppressClick.current = true;
        requestAnimationFrame(() => (suppressClick.current = false));
        setMenuOpenId(activityId);
        return;
      }
      finishDrag(true);
    };
    const onCancel = () => {
      document.body.style.overflow = '';
      cancelAnimationFrame(scrollFrame);
      finishDrag(false);
    };
    window.addEventListener('touchmove', onMove, { passive: false });
    window.addEventListener('touchend', onEnd);
    window.addEventListener('touchcancel', onCancel);
    cleanups.current.push(() => {
      window.removeEventListener('touchmove', onMove);
      window.removeEventListener('touchend', onEnd);
      window.removeEventListener('touchcancel', onCancel);
    });
  };

  const onTileClick = (activity: Activity) => {
    if (drag.current?.active || suppressClick.current) return;
    onActivate(activity);
  };

  // Press and hold on an empty cell adds an activity there.
  const holdStart = useRef<{ x: number; y: number } | null>(null);
  const cancelCellHold = () => {
    holdStart.current = null;
    clearTimers();
    setHoldingCell(null);
  };
  const onCellPointerDown = (index: number, event: PointerEvent) => {
    if (!onAdd || drag.current || (event.pointerType === 'mouse' && event.button !== 0)) return;
    holdStart.current = { x: event.clientX, y: event.clientY };
    clearTimers();
    timers.current.push(
      window.setTimeout(() => setHoldingCell(index), HOLD_FEEDBACK_MS),
      window.setTimeout(() => {
        holdStart.current = null;
        setHoldingCell(null);
        const c = layoutRef.current.columns;
        pendingCell.current = visualToCanonical(cellAt(index, c), c);
        haptic('medium');
        onAdd();
      }, HOLD_MS),
    );
  };
  const onCellPointerMove = (event: PointerEvent) => {
    const start = holdStart.current;
    if (!start) return;
    if (Math.hypot(event.clientX - start.x, event.clientY - start.y) > HOLD_SLOP_PX)
      cancelCellHold();
  };

  const onMenuOpenChange = useCallback(
    (id: number, open: boolean) =>
      setMenuOpenId((current) => (open ? id : current === id ? null : current)),
    [],
  );

  if (fetchedAt === null && localTiles.length === 0 && !loadFailed) {
    return (
      <div class="tile-panel" ref={panelRef}>
        <p class="track-status" role="status">
          Loading...
        </p>
      </div>
    );
  }

  if (trackable.length === 0) {
    return (
      <div class="tile-panel" ref={panelRef}>
        <div class="track-empty">
          <p>No trackable activities yet.</p>
          {onAdd ? (
            <button type="button" class="button button-primary" onClick={() => onAdd()}>
              Create Activity
            </button>
          ) : (
            <Link href="/settings/activities" class="button button-primary">
              Create Activity
            </Link>
          )}
        </div>
      </div>
    );
  }

  // Visual indices, with the run that a hovered drop would shift drawn one cell on.
  const visual = placed;
  const preview =
    dragId !== null && hovered !== null ? (moveTile(visual, dragId, hovered) ?? visual) : visual;
  let highest = -1;
  for (const index of visual.values()) highest = Math.max(highest, index);
  const addIndex = onAdd && dragId === null ? highest + 1 : null;
  const lastRow =
    rows.first +
    Math.max(rows.count, addIndex !== null ? Math.floor(addIndex / columns) - rows.first + 1 : 0);
  const occupied = new Set(preview.values());
  const runningId = currentEntry?.is_active !== false ? (currentEntry?.activity_id ?? null) : null;
  const reduced = reducedAnimations();
  const cells = [];
  for (let row = rows.first; row < lastRow; row++) {
    for (let col = 0; col < columns; col++) {
      const index = row * columns + col;
      if (occupied.has(index) || index === addIndex) continue;
      cells.push(
        <div
          key={`cell-${index}`}
          class={`tile-cell ${hovered === index ? 'drop-target' : ''} ${holdingCell === index ? 'holding' : ''}`}
          data-cell={index}
          title={onAdd ? 'Press and hold to add an activity here' : undefined}
          style={{ gridColumn: col + 1, gridRow: row - rows.first + 1 }}
          onPointerDown={(event) => onCellPointerDown(index, event)}
          onPointerMove={onCellPointerMove}
          onPointerUp={cancelCellHold}
          onPointerCancel={cancelCellHold}
          onPointerLeave={cancelCellHold}
        >
          {holdingCell === index && (
            <span class="tile-new-face">
              <LineGlyph node={Plus} size={20} />
              <span>New activity</span>
              <span class="tile-hold-ring" />
            </span>
          )}
        </div>,
      );
    }
  }

  const dragged = dragId !== null ? trackable.find((a) => a.id === dragId) : undefined;
  return (
    <div class="tile-panel" ref={panelRef}>
      <div
        ref={gridRef}
        class={`tile-grid ${dragId !== null ? 'dragging' : ''}`}
        role="list"
        aria-label="Activity tiles"
        style={{
          gridTemplateColumns: `repeat(${columns}, ${size}px)`,
          gridAutoRows: `${size}px`,
          gap: `${TILE_GAP_PX}px`,
        }}
        data-columns={columns}
      >
        {cells}
        {trackable.map((activity) => {
          const index = preview.get(activity.id);
          if (index === undefined) return null;
          const cell = cellAt(index, columns);
          const running = activity.id === runningId;
          return (
            <div
              key={activity.id}
              role="listitem"
              class={`tile ${hovered === index && dragId === activity.id ? 'drop-target' : ''}`}
              data-tile-id={activity.id}
              data-cell={index}
              style={{ gridColumn: cell.col + 1, gridRow: cell.row - rows.first + 1 }}
            >
              <div
                role="button"
                tabIndex={0}
                class="tile-button"
                title={activity.name}
                aria-label={activity.name}
                aria-pressed={running}
                onMouseDown={(event) => onTileMouseDown(activity.id, event)}
                onTouchStart={(event) => onTileTouchStart(activity.id, event)}
                onClick={() => onTileClick(activity)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter' || event.key === ' ') {
                    event.preventDefault();
                    onActivate(activity);
                  }
                }}
              >
                <TileFace
                  activity={activity}
                  size={size}
                  fullscreen={fullscreen}
                  runningEntry={running ? currentEntry : null}
                  dragged={dragId === activity.id}
                  holding={holdingTile === activity.id}
                  menuOpen={menuOpenId === activity.id}
                  actions={actions && (actions.onEdit || actions.onDelete) ? actions : null}
                  reducedAnimations={reduced}
                  onMenuOpenChange={onMenuOpenChange}
                />
              </div>
            </div>
          );
        })}
        {addIndex !== null && (
          <div
            class="tile tile-add"
            style={{
              gridColumn: (addIndex % columns) + 1,
              gridRow: Math.floor(addIndex / columns) - rows.first + 1,
            }}
          >
            <button
              type="button"
              class="tile-add-button"
              title="Add activity"
              onClick={() => {
                haptic('light');
                pendingCell.current = null;
                onAdd?.();
              }}
            >
              <LineGlyph node={Plus} size={Math.round(24 * (size / 100))} />
              <span>New activity</span>
            </button>
          </div>
        )}
      </div>
      {dragged && (
        <div class="tile-ghost" ref={ghostRef} aria-hidden="true">
          <ActivityIcon icon={dragged.icon} color={dragged.icon_color} size={24} />
          <span>{dragged.name}</span>
        </div>
      )}
    </div>
  );
}
