// The full-window mode: the activities panel and the history side by side,
// one shown at a time, switched by keys, a horizontal drag, the wheel or the dots.
import { Minimize2 } from 'lucide';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { navigate } from '../../frame/router';
import { LineGlyph } from '../selector/LineGlyph';
import {
  PANE_ANIMATION_S,
  WHEEL_SETTLE_MS,
  dragOffset,
  isPaneDrag,
  paneAfterDrag,
  paneAfterWheel,
  wheelDelta,
  type Pane,
} from './fullWindow';

interface WakeLockSentinelLike {
  release(): Promise<void>;
}

/** Keeps the display awake while mounted where the platform allows it; re-asks on return. */
function useKeepAwake(): void {
  useEffect(() => {
    let sentinel: WakeLockSentinelLike | null = null;
    let live = true;
    const request = () => {
      const wakeLock = (
        navigator as Navigator & {
          wakeLock?: { request(type: 'screen'): Promise<WakeLockSentinelLike> };
        }
      ).wakeLock;
      if (!wakeLock || document.visibilityState !== 'visible') return;
      wakeLock.request('screen').then(
        (lock) => {
          if (live) sentinel = lock;
          else void lock.release().catch(() => {});
        },
        () => {},
      );
    };
    request();
    document.addEventListener('visibilitychange', request);
    return () => {
      live = false;
      document.removeEventListener('visibilitychange', request);
      void sentinel?.release().catch(() => {});
    };
  }, []);
}

/** Marks the root element for the frame (the sidebar hides itself) while mounted. */
function useFullscreenAttribute(): void {
  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-fullscreen', 'true');
    return () => root.removeAttribute('data-fullscreen');
  }, []);
}

export function FullWindow({
  pane,
  onPaneChange,
  onExit,
  tracking,
  history,
}: {
  pane: Pane;
  onPaneChange(pane: Pane): void;
  onExit(): void;
  tracking: ComponentChildren;
  history: ComponentChildren;
}) {
  useKeepAwake();
  useFullscreenAttribute();
  const [offset, setOffset] = useState(0);
  const [dragging, setDragging] = useState(false);
  const paneRef = useRef(pane);
  paneRef.current = pane;
  const swallowClick = useRef(false);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onExit();
      else if (event.key === 'ArrowLeft') onPaneChange('tracking');
      else if (event.key === 'ArrowRight') onPaneChange('history');
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onExit, onPaneChange]);

  const wheel = useRef({ sum: 0, timer: 0 });
  useEffect(() => () => clearTimeout(wheel.current.timer), []);
  const onWheel = (event: WheelEvent) => {
    const delta = wheelDelta(event);
    if (delta === 0) return;
    const state = wheel.current;
    state.sum += delta;
    clearTimeout(state.timer);
    state.timer = window.setTimeout(() => {
      const next = paneAfterWheel(paneRef.current, state.sum);
      state.sum = 0;
      if (next !== paneRef.current) onPaneChange(next);
    }, WHEEL_SETTLE_MS);
  };

  const pointer = useRef<{
    id: number;
    x: number;
    y: number;
    active: boolean;
    mouse: boolean;
  } | null>(null);
  const onPointerDown = (event: PointerEvent) => {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    // Tiles and empty cells have drags and holds of their own.
    if ((event.target as Element | null)?.closest?.('.tile-grid')) return;
    pointer.current = {
      id: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      active: false,
      mouse: event.pointerType === 'mouse',
    };
  };
  const onPointerMove = (event: PointerEvent) => {
    const state = pointer.current;
    if (!state || state.id !== event.pointerId) return;
    const dx = event.clientX - state.x;
    const dy = event.clientY - state.y;
    if (!state.active) {
      if (!isPaneDrag(dx, dy)) return;
      state.active = true;
      setDragging(true);
    }
    setOffset(dragOffset(paneRef.current, dx));
  };
  const onPointerEnd = (event: PointerEvent) => {
    const state = pointer.current;
    if (!state || state.id !== event.pointerId) return;
    pointer.current = null;
    if (!state.active) return;
    const dx = event.clientX - state.x;
    setDragging(false);
    setOffset(0);
    if (state.mouse) swallowClick.current = true;
    const next = paneAfterDrag(paneRef.current, dx, window.innerWidth);
    if (next !== paneRef.current) onPaneChange(next);
  };
  const onClickCapture = (event: MouseEvent) => {
    if (!swallowClick.current) return;
    swallowClick.current = false;
    event.stopPropagation();
    event.preventDefault();
  };

  const index = pane === 'tracking' ? 0 : 1;
  return (
    <div
      class="full-window"
      role="dialog"
      aria-modal="true"
      aria-label="Fullscreen"
      onWheel={onWheel}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onClickCapture={onClickCapture}
    >
      <div
        class="full-window-track"
        data-pane={pane}
        style={{
          transform: `translateX(calc(${-index * 100}vw + ${offset}px))`,
          transition: dragging ? 'none' : `transform ${PANE_ANIMATION_S}s ease`,
        }}
      >
        <section class="full-window-pane" aria-label="Tracking" aria-hidden={pane !== 'tracking'}>
          {tracking}
        </section>
        <section class="full-window-pane" aria-label="History" aria-hidden={pane !== 'history'}>
          <div class="full-window-pane-head">
            <button
              type="button"
              class="icon-button"
              title="Exit fullscreen"
              aria-label="Exit fullscreen"
              onClick={() => {
                onExit();
                navigate('/history');
              }}
            >
              <LineGlyph node={Minimize2} size={18} />
            </button>
          </div>
          {history}
        </section>
      </div>
      <div class="full-window-dots" role="tablist" aria-label="Panes">
        {(['tracking', 'history'] as const).map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={pane === name}
            aria-label={name === 'tracking' ? 'Tracking' : 'History'}
            class={`full-window-dot ${pane === name ? 'active' : ''}`}
            onClick={() => onPaneChange(name)}
          />
        ))}
      </div>
    </div>
  );
}

/** Stands in for the history screen in the second pane. */
export function HistoryPanePlaceholder() {
  return (
    <section class="offline-notice" role="status">
      <h2>History</h2>
      <p>The history of your tracked time will appear here.</p>
    </section>
  );
}
