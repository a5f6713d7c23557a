import { describe, expect, it } from 'vitest';
import { collectDescendants } from './activityTree';

// 1 ─ 2 ─ 4
//  └─ 3     5 (top level); 6 listed before its parent 4
const activities = [
  { id: 6, parent_id: 4 },
  { id: 1, parent_id: null },
  { id: 2, parent_id: 1 },
  { id: 3, parent_id: 1 },
  { id: 4, parent_id: 2 },
  { id: 5, parent_id: null },
];

describe('collectDescendants', () => {
  it.each([
    ['a whole branch, whatever the list order', 1, [1, 2, 3, 4, 6]],
    ['an inner node', 2, [2, 4, 6]],
    ['a leaf is a set of one', 3, [3]],
    ['an id missing from the list is itself alone', 99, [99]],
  ])('%s', (_name, id, expected) => {
    expect([...collectDescendants(activities, id)].sort((a, b) => a - b)).toEqual(expected);
  });

  it('ends on a corrupted list with a cycle', () => {
    const cyclic = [
      { id: 1, parent_id: 2 },
      { id: 2, parent_id: 1 },
    ];
    expect(collectDescendants(cyclic, 1)).toEqual(new Set([1, 2]));
  });
});
