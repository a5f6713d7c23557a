import { useRef, useState } from 'preact/hooks';
import { AREA_DOT_FALLBACK_COLOR } from '../icons';
import type { Area } from '../records';
import type { AssignmentRow } from './formState';
import {
  HANDLE_OUTER_RADIUS,
  HANDLE_WIDTH,
  RING_CENTRE,
  RING_INNER_RADIUS,
  RING_OUTER_RADIUS,
  RING_SIZE,
  SEGMENT_GAP_DEG,
  SMALL_RING_INNER_RATIO,
  SMALL_RING_START_DEG,
  fullRingPath,
  isFullRing,
  moveBorder,
  nudgeBorder,
  pointAt,
  pointerAngle,
  ringSegments,
  sectorPath,
} from './ring';

/** Opacity of the segments that are not hovered. */
const DIMMED_OPACITY = 0.6;

export interface RingSlice {
  name: string;
  color: string;
  percentage: number;
}

/** The rows with their areas' names and colours. */
export function ringSlices(rows: readonly AssignmentRow[], areas: readonly Area[]): RingSlice[] {
  return rows.map((row) => {
    const area = areas.find((candidate) => candidate.id === row.area_id);
    return {
      name: area?.name ?? '',
      color: area?.color || AREA_DOT_FALLBACK_COLOR,
      percentage: row.percentage,
    };
  });
}

function describeSplit(slices: readonly RingSlice[], percentages: readonly number[]): string {
  return slices.map((slice, index) => `${slice.name} ${percentages[index]}%`).join(', ');
}

export interface AssignmentRingEditorProps {
  slices: readonly RingSlice[];
  /** The new percentages of every row, once a drag ends or a key moves a border. */
  onChange(percentages: number[]): void;
}

interface Drag {
  border: number;
  percentages: number[];
  changed: boolean;
}

/** The ring whose segment borders can be dragged to change the split of two neighbours. */
export function AssignmentRingEditor({ slices, onChange }: AssignmentRingEditorProps) {
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const [hovered, setHovered] = useState<number | null>(null);
  const svgRef = useRef<SVGSVGElement>(null);

  const committed = slices.map((slice) => slice.percentage);
  const percentages = drag?.percentages ?? committed;
  const updateDrag = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  const finish = () => {
    const current = dragRef.current;
    if (!current) return;
    updateDrag(null);
    if (current.changed) onChange(current.percentages);
  };

  const onPointerMove = (event: PointerEvent) => {
    const current = dragRef.current;
    const svg = svgRef.current;
    if (!current || !svg) return;
    const rect = svg.getBoundingClientRect();
    const scale = rect.width > 0 ? RING_SIZE / rect.width : 1;
    const x = (event.clientX - rect.left) * scale;
    const y = (event.clientY - rect.top) * scale;
    const next = moveBorder(current.percentages, current.border, pointerAngle(x, y));
    if (next && next.some((value, index) => value !== current.percentages[index])) {
      updateDrag({ ...current, percentages: next, changed: true });
    }
  };

  const onHandleKey = (border: number) => (event: KeyboardEvent) => {
    const delta =
      event.key === 'ArrowRight' || event.key === 'ArrowUp'
        ? 1
        : event.key === 'ArrowLeft' || event.key === 'ArrowDown'
          ? -1
          : 0;
    if (delta === 0) return;
    event.preventDefault();
    const next = nudgeBorder(committed, border, delta);
    if (next) onChange(next);
  };

  const full = isFullRing(percentages);
  const segments = ringSegments(percentages);
  const hover = hovered !== null ? slices[hovered] : undefined;

  return (
    <div class="plenta-ring-editor">
      <svg
        ref={svgRef}
        width={RING_SIZE}
        height={RING_SIZE}
        viewBox={`0 0 ${RING_SIZE} ${RING_SIZE}`}
        role="img"
        aria-label={`Area split: ${describeSplit(slices, percentages)}`}
        class={drag ? 'dragging' : undefined}
        onPointerMove={onPointerMove}
        onPointerUp={finish}
        onPointerLeave={finish}
        onPointerCancel={finish}
      >
        {full ? (
          <path
            d={fullRingPath(RING_OUTER_RADIUS, RING_INNER_RADIUS)}
            fill={slices[0]?.color}
            fill-rule="evenodd"
          />
        ) : (
          segments.map((segment, index) => (
            <path
              key={index}
              d={sectorPath(segment.start, segment.end, RING_OUTER_RADIUS, RING_INNER_RADIUS)}
              fill={slices[index]?.color}
              opacity={hovered !== null && hovered !== index ? DIMMED_OPACITY : 1}
              data-percentage={percentages[index]}
              onPointerEnter={() => setHovered(index)}
              onPointerLeave={() => setHovered((current) => (current === index ? null : current))}
            />
          ))
        )}
        {!full &&
          segments.slice(0, -1).map((segment, border) => {
            const angle = segment.end + SEGMENT_GAP_DEG / 2;
            const inner = pointAt(angle, RING_INNER_RADIUS);
            const outer = pointAt(angle, HANDLE_OUTER_RADIUS);
            return (
              <line
                key={`handle-${border}`}
                class="plenta-ring-handle"
                x1={inner.x}
                y1={inner.y}
                x2={outer.x}
                y2={outer.y}
                stroke="transparent"
                stroke-width={HANDLE_WIDTH}
                tabIndex={0}
                role="slider"
                aria-label={`Border between ${slices[border]?.name} and ${slices[border + 1]?.name}`}
                aria-valuemin={1}
                aria-valuemax={percentages[border]! + percentages[border + 1]! - 1}
                aria-valuenow={percentages[border]}
                onPointerDown={(event: PointerEvent) => {
                  event.preventDefault();
                  updateDrag({ border, percentages: [...committed], changed: false });
                }}
                onKeyDown={onHandleKey(border)}
              />
            );
          })}
      </svg>
      {hover && hovered !== null && (
        <div class="plenta-ring-tooltip" role="tooltip">
          <span class="plenta-area-dot" style={{ background: hover.color }} />
          <span>{hover.name}</span>
          <span>{`${percentages[hovered]}%`}</span>
        </div>
      )}
    </div>
  );
}

/** The small ring of collapsed headers and lists: rows above 0 % only, names in the tooltip. */
export function AssignmentRingBadge({
  slices,
  size = 24,
}: {
  slices: readonly RingSlice[];
  size?: 24 | 32;
}) {
  const shown = slices.filter((slice) => slice.percentage > 0);
  if (shown.length === 0) return null;
  const centre = size / 2;
  const outer = size / 2;
  const inner = outer * SMALL_RING_INNER_RATIO;
  const tooltip = shown.map((slice) => `${slice.name}: ${slice.percentage}%`).join('\n');
  const segments = ringSegments(
    shown.map((slice) => slice.percentage),
    SMALL_RING_START_DEG,
  );
  return (
    <span class="plenta-ring-badge" title={tooltip}>
      <svg
        width={size}
        height={size}
        viewBox={`0 0 ${size} ${size}`}
        role="img"
        aria-label={tooltip}
      >
        {shown.length === 1 ? (
          <path d={fullRingPath(outer, inner, centre)} fill={shown[0]!.color} fill-rule="evenodd" />
        ) : (
          segments.map((segment, index) => (
            <path
              key={index}
              d={sectorPath(segment.start, segment.end, outer, inner, centre)}
              fill={shown[index]!.color}
            />
          ))
        )}
      </svg>
    </span>
  );
}
