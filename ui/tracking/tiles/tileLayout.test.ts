import { describe, expect, it } from 'vitest';
import {
  canonicalToVisual,
  completeLayout,
  gridLayout,
  moveTile,
  placeTiles,
  placeAtCell,
  rowsToDraw,
  tilesFromVisual,
  visualToCanonical,
} from './tileLayout';

describe('grid size from the panel width', () => {
  it.each([
    [300, 3, 94],
    [700, 6, 110],
    [1400, 12, 109],
    [1468, 12, 115],
    [2000, 12, 115],
    [430, 4, 101],
    [100, 3, 28],
  ])('%i px: %i columns of %i px', (width, columns, size) => {
    expect(gridLayout(width)).toEqual({ columns, size });
  });
});

describe('mapping between the canonical twelve columns and narrower grids', () => {
  it.each([
    [{ col: 0, row: 1 }, 6, { col: 0, row: 2 }],
    [{ col: 5, row: 0 }, 3, { col: 2, row: 1 }],
    [{ col: 11, row: 2 }, 8, { col: 3, row: 4 }],
    [{ col: 7, row: 0 }, 12, { col: 7, row: 0 }],
  ])('canonical %j in %i columns is visual %j and back', (canonical, columns, visual) => {
    expect(canonicalToVisual(canonical, columns)).toEqual(visual);
    expect(visualToCanonical(visual, columns)).toEqual(canonical);
  });
});

describe('placement for display', () => {
  it('moves the later of two activities stored on one cell to the next free cell, in list order', () => {
    const placed = placeTiles(
      [1, 2, 3],
      [
        { activityId: 1, col: 0, row: 0 },
        { activityId: 2, col: 0, row: 0 },
        { activityId: 3, col: 1, row: 0 },
      ],
    );
    expect(Object.fromEntries(placed)).toEqual({
      1: { col: 0, row: 0 },
      2: { col: 1, row: 0 },
      3: { col: 2, row: 0 },
    });
  });

  it('clamps a stored column beyond the grid and a negative row', () => {
    const placed = placeTiles(
      [1, 2],
      [
        { activityId: 1, col: 15, row: 0 },
        { activityId: 2, col: 3, row: -2 },
      ],
    );
    expect(placed.get(1)).toEqual({ col: 11, row: 0 });
    expect(placed.get(2)).toEqual({ col: 3, row: 0 });
  });

  it('puts activities without a tile after the last taken cell, skipping taken ones', () => {
    const placed = placeTiles(
      [1, 2, 3, 4],
      [
        { activityId: 1, col: 11, row: 0 },
        { activityId: 2, col: 1, row: 1 },
      ],
    );
    expect(placed.get(3)).toEqual({ col: 2, row: 1 });
    expect(placed.get(4)).toEqual({ col: 3, row: 1 });
    expect(placeTiles([5, 6], []).get(6)).toEqual({ col: 1, row: 0 });
  });

  it('never puts two activities on one cell', () => {
    const tiles = [1, 2, 3, 4, 5, 6].map((id) => ({ activityId: id, col: id % 2, row: 0 }));
    const cells = [...placeTiles([1, 2, 3, 4, 5, 6, 7], tiles).values()].map(
      (c) => `${c.col},${c.row}`,
    );
    expect(new Set(cells).size).toBe(7);
  });
});

describe('completing the stored layout', () => {
  it('keeps stored tiles untouched, drops tiles of gone activities and appends the missing', () => {
    const result = completeLayout(
      [1, 2, 3],
      [
        { activityId: 1, col: 15, row: 0 },
        { activityId: 9, col: 0, row: 3 },
      ],
    );
    expect(result).toEqual([
      { activityId: 1, col: 15, row: 0 },
      { activityId: 2, col: 0, row: 1 },
      { activityId: 3, col: 1, row: 1 },
    ]);
  });

  it('answers null when every trackable activity has its tile', () => {
    expect(completeLayout([1], [{ activityId: 1, col: 0, row: 0 }])).toBeNull();
  });

  it('places an activity created by holding a cell on that cell', () => {
    expect(placeAtCell([{ activityId: 1, col: 0, row: 0 }], 2, { col: 5, row: 3 })).toEqual([
      { activityId: 1, col: 0, row: 0 },
      { activityId: 2, col: 5, row: 3 },
    ]);
  });
});

describe('moving a tile', () => {
  const indices = (entries: [number, number][]) => new Map(entries);

  it('shifts the run that starts at the target, keeping the tiles before it', () => {
    const moved = moveTile(
      indices([
        [10, 0],
        [11, 1],
        [12, 2],
        [13, 3],
      ]),
      13,
      1,
    );
    expect(Object.fromEntries(moved!)).toEqual({ 10: 0, 11: 2, 12: 3, 13: 1 });
  });

  it('stops shifting at the first hole', () => {
    const moved = moveTile(
      indices([
        [1, 2],
        [2, 3],
        [3, 4],
        [4, 6],
      ]),
      4,
      2,
    );
    expect(Object.fromEntries(moved!)).toEqual({ 1: 3, 2: 4, 3: 5, 4: 2 });
  });

  it('does nothing when dropped on its own cell, and saves canonical cells', () => {
    expect(moveTile(indices([[1, 4]]), 1, 4)).toBeNull();
    expect(tilesFromVisual(indices([[1, 7]]), 6)).toEqual([{ activityId: 1, col: 7, row: 0 }]);
  });
});

describe('rows drawn', () => {
  it.each([
    [[], 12, 0, { first: 0, count: 3 }],
    [[0, 1], 12, 0, { first: 0, count: 3 }],
    [[30], 12, 0, { first: 2, count: 2 }],
    [[0], 3, 6, { first: 0, count: 6 }],
  ])('tiles at %j in %i columns', (visual, columns, minimum, expected) => {
    expect(rowsToDraw(visual, columns, minimum)).toEqual(expected);
  });
});
