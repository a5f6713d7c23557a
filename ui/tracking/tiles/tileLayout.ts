// Where tiles stand. The stored layout lives on a canonical grid twelve columns
// wide; a narrower window draws the same reading order (the linear index) in
// fewer columns and more rows, so nothing stored changes with the window width.
import type { Tile } from '../records';

export const CANONICAL_COLUMNS = 12;
export const TILE_GAP_PX = 8;
/** Tile size plus gap used to decide how many columns fit. */
export const TILE_STEP_PX = 108;
export const MAX_TILE_SIZE_PX = 115;
const COLUMN_CHOICES = [12, 10, 8, 6, 4] as const;
const MIN_COLUMNS = 3;

export interface Cell {
  col: number;
  row: number;
}

export interface GridLayout {
  columns: number;
  /** Side of one square tile in pixels. */
  size: number;
}

export function gridLayout(width: number): GridLayout {
  const fits = Math.floor((width + TILE_GAP_PX) / TILE_STEP_PX);
  const columns = COLUMN_CHOICES.find((choice) => fits >= choice) ?? MIN_COLUMNS;
  const size = Math.min(
    Math.floor((width - (columns - 1) * TILE_GAP_PX) / columns),
    MAX_TILE_SIZE_PX,
  );
  return { columns, size: Math.max(0, size) };
}

export function canonicalIndex(cell: Cell): number {
  return cell.row * CANONICAL_COLUMNS + cell.col;
}

export function cellAt(index: number, columns: number): Cell {
  return { col: index % columns, row: Math.floor(index / columns) };
}

export function canonicalToVisual(cell: Cell, columns: number): Cell {
  return cellAt(canonicalIndex(cell), columns);
}

export function visualToCanonical(cell: Cell, columns: number): Cell {
  return cellAt(cell.row * columns + cell.col, CANONICAL_COLUMNS);
}

function nextCell(cell: Cell): Cell {
  return cell.col + 1 > CANONICAL_COLUMNS - 1
    ? { col: 0, row: cell.row + 1 }
    : { col: cell.col + 1, row: cell.row };
}

const cellKey = (cell: Cell) => `${cell.col},${cell.row}`;

class TakenCells {
  private readonly keys = new Set<string>();
  private last: Cell | null = null;

  has(cell: Cell): boolean {
    return this.keys.has(cellKey(cell));
  }

  take(cell: Cell): void {
    this.keys.add(cellKey(cell));
    if (
      !this.last ||
      cell.row > this.last.row ||
      (cell.row === this.last.row && cell.col > this.last.col)
    ) {
      this.last = cell;
    }
  }

  firstFree(from: Cell): Cell {
    let cell = from;
    while (this.has(cell)) cell = nextCell(cell);
    return cell;
  }

  /** The cell after the last taken one, or the origin when none is taken. */
  afterLast(): Cell {
    return this.last ? nextCell(this.last) : { col: 0, row: 0 };
  }
}

/** Places the activities without a tile after the last taken cell, in list order. */
function appendMissing(
  taken: TakenCells,
  missing: readonly number[],
  place: (id: number, cell: Cell) => void,
): void {
  let cursor = taken.afterLast();
  for (const id of missing) {
    const cell = taken.firstFree(cursor);
    taken.take(cell);
    place(id, cell);
    cursor = nextCell(cell);
  }
}

function tilesById(tiles: readonly Tile[]): Map<number, Tile> {
  const byId = new Map<number, Tile>();
  for (const tile of tiles) byId.set(tile.activityId, tile);
  return byId;
}

/**
 * The canonical cell of every trackable activity, for drawing only. Earlier activities in the
 * list win collisions; the loser moves forward to the next free cell.
 */
export function placeTiles(
  activityIds: readonly number[],
  tiles: readonly Tile[],
): Map<number, Cell> {
  const stored = tilesById(tiles);
  const taken = new TakenCells();
  const placed = new Map<number, Cell>();
  const missing: number[] = [];
  for (const id of activityIds) {
    const tile = stored.get(id);
    if (!tile) {
      missing.push(id);
      continue;
    }
    const wanted = {
      col: Math.min(CANONICAL_COLUMNS - 1, Math.max(0, tile.col)),
      row: Math.max(0, tile.row),
    };
    const cell = taken.firstFree(wanted);
    taken.take(cell);
    placed.set(id, cell);
  }
  appendMissing(taken, missing, (id, cell) => placed.set(id, cell));
  return placed;
}

/**
 * The stored layout completed with a tile for every trackable activity that has none, or null
 * when nothing is missing. Stored tiles of trackable activities are kept exactly as they are.
 */
export function completeLayout(
  activityIds: readonly number[],
  tiles: readonly Tile[],
): Tile[] | null {
  const trackable = new Set(activityIds);
  const stored = tilesById(tiles);
  const missing = activityIds.filter((id) => !stored.has(id));
  if (missing.length === 0) return null;
  const taken = new TakenCells();
  const kept: Tile[] = [];
  for (const tile of stored.values()) {
    if (!trackable.has(tile.activityId)) continue;
    kept.push(tile);
    taken.take({ col: tile.col, row: tile.row });
  }
  appendMissing(taken, missing, (activityId, cell) => kept.push({ activityId, ...cell }));
  return kept;
}

/** The stored layout with `activityId` placed on `cell` (any earlier tile of it dropped). */
export function placeAtCell(tiles: readonly Tile[], activityId: number, cell: Cell): Tile[] {
  return [...tiles.filter((tile) => tile.activityId !== activityId), { activityId, ...cell }];
}

/**
 * The visual indices after moving one tile to `target`: the run of tiles that starts at the
 * target shifts on by one cell, up to the first hole. Null when the tile is already there.
 */
export function moveTile(
  placed: ReadonlyMap<number, number>,
  movedId: number,
  target: number,
): Map<number, number> | null {
  if (placed.get(movedId) === target) return null;
  const others = [...placed.entries()].filter(([id]) => id !== movedId).sort((a, b) => a[1] - b[1]);
  const result = new Map<number, number>([[movedId, target]]);
  let expected = target;
  let runOpen = true;
  for (const [id, index] of others) {
    if (index >= target && runOpen && index === expected) {
      result.set(id, index + 1);
      expected += 1;
      continue;
    }
    if (index >= target) runOpen = false;
    result.set(id, index);
  }
  return result;
}

/** Tiles for the service from visual indices of a grid `columns` wide. */
export function tilesFromVisual(placed: ReadonlyMap<number, number>, columns: number): Tile[] {
  return [...placed.entries()].map(([activityId, index]) => ({
    activityId,
    ...visualToCanonical(cellAt(index, columns), columns),
  }));
}

/** The visual rows to draw: from the first row holding a tile through max(1, last) + 1. */
export function rowsToDraw(
  visualIndices: Iterable<number>,
  columns: number,
  minimumRows = 0,
): { first: number; count: number } {
  let first = Infinity;
  let last = -Infinity;
  for (const index of visualIndices) {
    const row = Math.floor(index / columns);
    first = Math.min(first, row);
    last = Math.max(last, row);
  }
  if (first === Infinity) first = 0;
  const through = Math.max(1, last) + 1;
  return { first, count: Math.max(through - first + 1, minimumRows) };
}
