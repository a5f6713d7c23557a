// The rules of the full-window mode's two panes, apart from the drawing.
export type Pane = 'tracking' | 'history';

/** Movement before a drag takes over the panes. */
export const DRAG_START_PX = 10;
/** Share of the window width a drag must cover to change pane. */
export const DRAG_SWITCH_SHARE = 0.25;
/** Movement beyond either end is divided by this. */
export const EDGE_RESISTANCE = 3;
export const WHEEL_SETTLE_MS = 150;
export const WHEEL_SWITCH_SUM = 80;
export const PANE_ANIMATION_S = 0.3;

/** Whether a movement is a horizontal drag of the panes yet. */
export function isPaneDrag(dx: number, dy: number): boolean {
  return Math.abs(dx) > DRAG_START_PX && Math.abs(dx) > Math.abs(dy);
}

/** The drawn offset of a drag: past the first pane's left or the last pane's right it resists. */
export function dragOffset(pane: Pane, dx: number): number {
  const pastEnd = (pane === 'tracking' && dx > 0) || (pane === 'history' && dx < 0);
  return pastEnd ? dx / EDGE_RESISTANCE : dx;
}

/** The pane after a drag of `dx` pixels released in a window `width` wide. */
export function paneAfterDrag(pane: Pane, dx: number, width: number): Pane {
  if (dx < -DRAG_SWITCH_SHARE * width) return 'history';
  if (dx > DRAG_SWITCH_SHARE * width) return 'tracking';
  return pane;
}

/** The pane after the wheel has settled with `sum` of horizontal movement. */
export function paneAfterWheel(pane: Pane, sum: number): Pane {
  if (sum > WHEEL_SWITCH_SUM) return 'history';
  if (sum < -WHEEL_SWITCH_SUM) return 'tracking';
  return pane;
}

/** Horizontal wheel movement, or vertical with Shift held. */
export function wheelDelta(event: Pick<WheelEvent, 'deltaX' | 'deltaY' | 'shiftKey'>): number {
  if (event.deltaX !== 0) return event.deltaX;
  return event.shiftKey ? event.deltaY : 0;
}
