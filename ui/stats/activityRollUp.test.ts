import { describe, expect, it } from 'vitest';
import { flattenRollUp, rollUpActivityTree, type RollUpInput } from './activityRollUp';
import type { StatisticsItem } from './records';

const activity = (
  id: number,
  name: string,
  parent_id: number | null,
  extra: { icon_color?: string | null; assignments?: { area_id: number }[] } = {},
) => ({ id, name, parent_id, icon: null, icon_color: extra.icon_color ?? null, ...extra });

const item = (
  id: number,
  minutes: number,
  color = '#111111',
  gradient?: string[],
): StatisticsItem => ({
  id,
  name: `item ${id}`,
  minutes,
  percentage: 0,
  color,
  ...(gradient ? { gradient_colors: gradient } : {}),
});

// Work (no own time) ─ Meetings 40, Coding 30 ─ Review 15
// Sport ─ Gym: no time anywhere, so the branch is left out
// Reading 100 is a root with its own item
const input: RollUpInput = {
  activities: [
    activity(1, 'Work', null, { assignments: [{ area_id: 10 }, { area_id: 11 }] }),
    activity(2, 'Meetings', 1),
    activity(3, 'Coding', 1),
    activity(4, 'Review', 3, { icon_color: '#abcdef' }),
    activity(5, 'Sport', null),
    activity(6, 'Gym', 5),
    activity(7, 'Reading', null),
  ],
  items: [item(2, 40), item(3, 30), item(4, 15, '#222222', ['#222222', '#333333']), item(7, 100)],
  totalMinutes: 190,
  areas: [
    { id: 10, color: '#ff0000' },
    { id: 11, color: '#00ff00' },
  ],
  paletteColor: (i) => `#palette${i % 30}`,
};

describe('rollUpActivityTree', () => {
  const tree = rollUpActivityTree(input);
  const rows = flattenRollUp(tree);

  it('sums each branch into its parents, largest first, and drops empty branches', () => {
    expect(rows.map((r) => [r.activity.name, r.depth, r.ownMinutes, r.totalMinutes])).toEqual([
      ['Reading', 0, 100, 100],
      ['Work', 0, 0, 85],
      ['Coding', 1, 30, 45],
      ['Review', 2, 15, 15],
      ['Meetings', 1, 40, 40],
    ]);
  });

  it('takes percentages of the result total', () => {
    expect(rows.find((r) => r.activity.id === 1)!.percentage).toBeCloseTo((85 / 190) * 100);
    const empty = rollUpActivityTree({ ...input, totalMinutes: 0 });
    expect(empty.every((node) => node.percentage === 0)).toBe(true);
  });

  it.each([
    ['item colour with its gradient', 4, '#222222', ['#222222', '#333333']],
    ['item colour alone', 2, '#111111', null],
    ['area colours when it has no item', 1, '#ff0000', ['#ff0000', '#00ff00']],
  ])('colours a row by %s', (_name, id, color, gradient) => {
    const row = rows.find((r) => r.activity.id === id)!;
    expect([row.color, row.gradientColors]).toEqual([color, gradient]);
  });

  it.each([
    ['its icon colour', { icon_color: '#abcdef' }, '#abcdef'],
    ['the palette by id', {}, '#palette1'],
    ['the palette when its areas have no colour', { assignments: [{ area_id: 12 }] }, '#palette1'],
  ])('falls back to %s', (_name, extra, color) => {
    const parent = { ...activity(31, 'Parent', null), ...extra };
    const [node] = rollUpActivityTree({
      ...input,
      activities: [parent, activity(32, 'Child', 31)],
      items: [item(32, 5)],
    });
    expect([node!.color, node!.gradientColors]).toEqual([color, null]);
  });

  it('hides the children of collapsed rows', () => {
    expect(flattenRollUp(tree, new Set([1])).map((r) => r.activity.name)).toEqual([
      'Reading',
      'Work',
    ]);
  });
});
