// Geometry of the area-split ring: where each segment lies, how an arc is drawn, and how
// dragging the border between two neighbouring segments changes their percentages.
// Angles are in degrees, clockwise from the positive x axis (screen coordinates, y down).

export const RING_SIZE = 200;
export const RING_CENTRE = 100;
export const RING_OUTER_RADIUS = 90;
export const RING_INNER_RADIUS = 55;
/** The drag handles reach a little past the ring so they are easy to catch. */
export const HANDLE_OUTER_RADIUS = 95;
export const HANDLE_WIDTH = 16;
export const SEGMENT_GAP_DEG = 3;
/** The editor's first segment starts half a gap past twelve o'clock. */
export const RING_START_DEG = -90 + SEGMENT_GAP_DEG / 2;
/** The small header ring starts at this angle. */
export const SMALL_RING_START_DEG = -88.5;
export const SMALL_RING_INNER_RATIO = 0.55;
/** One row at this share or more draws as a closed ring. */
export const FULL_RING_THRESHOLD = 99.9;

export interface RingSegment {
  start: number;
  end: number;
}

/** Segments over 360 − 3n degrees, in proportion to the percentages, 3° apart. */
export function ringSegments(
  percentages: readonly number[],
  startDeg: number = RING_START_DEG,
): RingSegment[] {
  const n = percentages.length;
  const total = percentages.reduce((sum, p) => sum + p, 0);
  const span = 360 - SEGMENT_GAP_DEG * n;
  const segments: RingSegment[] = [];
  let cursor = startDeg;
  for (const p of percentages) {
    const sweep = total > 0 ? (p / total) * span : span / n;
    segments.push({ start: cursor, end: cursor + sweep });
    cursor += sweep + SEGMENT_GAP_DEG;
  }
  return segments;
}

export function isFullRing(percentages: readonly number[]): boolean {
  return percentages.length === 1 && percentages[0]! >= FULL_RING_THRESHOLD;
}

export function pointAt(angleDeg: number, radius: number, centre = RING_CENTRE) {
  const radians = (angleDeg * Math.PI) / 180;
  return { x: centre + radius * Math.cos(radians), y: centre + radius * Math.sin(radians) };
}

const fmt = (value: number) => Number(value.toFixed(3));

/** Path of the ring sector from `start` to `end`. */
export function sectorPath(
  start: number,
  end: number,
  outer: number,
  inner: number,
  centre = RING_CENTRE,
): string {
  const large = end - start > 180 ? 1 : 0;
  const a = pointAt(start, outer, centre);
  const b = pointAt(end, outer, centre);
  const c = pointAt(end, inner, centre);
  const d = pointAt(start, inner, centre);
  return [
    `M ${fmt(a.x)} ${fmt(a.y)}`,
    `A ${outer} ${outer} 0 ${large} 1 ${fmt(b.x)} ${fmt(b.y)}`,
    `L ${fmt(c.x)} ${fmt(c.y)}`,
    `A ${inner} ${inner} 0 ${large} 0 ${fmt(d.x)} ${fmt(d.y)}`,
    'Z',
  ].join(' ');
}

/** A closed ring, drawn as two circles filled even-odd. */
export function fullRingPath(outer: number, inner: number, centre = RING_CENTRE): string {
  const circle = (r: number) =>
    `M ${centre - r} ${centre} A ${r} ${r} 0 1 1 ${centre + r} ${centre} A ${r} ${r} 0 1 1 ${centre - r} ${centre} Z`;
  return `${circle(outer)} ${circle(inner)}`;
}

/** The pointer's angle around the centre, from a point in drawing coordinates. */
export function pointerAngle(x: number, y: number, centre = RING_CENTRE): number {
  return (Math.atan2(y - centre, x - centre) * 180) / Math.PI;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/**
 * Moves the border between segment `k` and segment `k + 1` to the pointer at `angleDeg`.
 * The pair keeps its sum and each keeps at least 1; null when the pair cannot change.
 * Positions ignore the gaps: 3.6° of ring per percent.
 */
export function moveBorder(
  percentages: readonly number[],
  k: number,
  angleDeg: number,
): number[] | null {
  if (k < 0 || k + 1 >= percentages.length) return null;
  let position = (((angleDeg + 90 + 360) % 360) + 360) % 360;
  const before = percentages.slice(0, k).reduce((sum, p) => sum + p, 0) * 3.6;
  if (position < before) position += 360;
  const raw = ((position - before) / 360) * 100;
  const pair = percentages[k]! + percentages[k + 1]!;
  if (pair < 2) return null;
  const first = Math.round(clamp(raw, 1, pair - 1));
  let second = clamp(Math.round(pair - first), 1, pair - 1);
  if (first + second !== pair) second = pair - first;
  if (first < 1 || second < 1) return null;
  const next = [...percentages];
  next[k] = first;
  next[k + 1] = second;
  return next;
}

/** Moves the border by a whole percent, for the keyboard. */
export function nudgeBorder(
  percentages: readonly number[],
  k: number,
  delta: number,
): number[] | null {
  if (k < 0 || k + 1 >= percentages.length) return null;
  const pair = percentages[k]! + percentages[k + 1]!;
  const first = percentages[k]! + delta;
  if (first < 1 || pair - first < 1) return null;
  const next = [...percentages];
  next[k] = first;
  next[k + 1] = pair - first;
  return next;
}
