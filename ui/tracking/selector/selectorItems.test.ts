import { describe, expect, it } from 'vitest';
import { activity } from '../testing/trackingFixtures';
import {
  LIKELY_NEXT_LABEL,
  recentViewItems,
  selectorItems,
  stepHighlight,
  treeViewItems,
  azViewItems,
  type ActivityItem,
  type SelectorItem,
} from './selectorItems';

// Ten flat activities named so that alphabetical order differs from id order.
const flat = [
  activity(1, 'Reading'),
  activity(2, 'emails'),
  activity(3, 'Écriture'),
  activity(4, 'Cooking'),
  activity(5, 'Gym'),
  activity(6, 'Piano'),
  activity(7, 'Walk'),
  activity(8, 'Admin'),
  activity(9, 'Sleep'),
  activity(10, 'Zen', { trackable: false }),
];

const names = (items: readonly SelectorItem[]) =>
  items.map((item) => (item.kind === 'none' ? 'None' : item.activity.name));
const groups = (items: readonly ActivityItem[]) =>
  items.map((item) => [item.activity.name, item.group, item.sectionLabel ?? '', item.showDivider]);

describe('recent view', () => {
  it('leads with at most five predictions, then recents, then the rest by name', () => {
    const items = recentViewItems(
      flat,
      {},
      {
        contextActivityId: 1,
        // 1 is the context itself and is never suggested.
        nextAfter: [1, 5, 6, 7],
        // 6 repeats and keeps its next-after rank; seven predictions in total.
        aroundNow: [2, 6, 3, 4, 8],
        recent: [4, 9, 1, 99],
      },
    );
    expect(groups(items)).toEqual([
      ['Gym', 'suggested', LIKELY_NEXT_LABEL, false],
      ['Piano', 'suggested', '', false],
      ['Walk', 'suggested', '', false],
      ['emails', 'suggested', '', false],
      ['Écriture', 'suggested', '', false],
      // Cooking and Admin were predicted too but fall past the fifth place.
      ['Cooking', 'recent', '', true],
      ['Sleep', 'recent', '', false],
      ['Reading', 'recent', '', false],
      ['Admin', 'rest', '', true],
      ['Zen', 'rest', '', false],
    ]);
  });

  it('without any lists offers everything by name, ignoring case and accents', () => {
    expect(names(recentViewItems(flat, { trackableOnly: true }, {}))).toEqual([
      'Admin',
      'Cooking',
      'Écriture',
      'emails',
      'Gym',
      'Piano',
      'Reading',
      'Sleep',
      'Walk',
    ]);
  });

  it.each(['', '   '])('an empty search (%j) keeps every group', (search) => {
    const items = recentViewItems(flat.slice(0, 4), { search }, { nextAfter: [2], recent: [4] });
    expect(groups(items)).toEqual([
      ['emails', 'suggested', LIKELY_NEXT_LABEL, false],
      ['Cooking', 'recent', '', true],
      ['Écriture', 'rest', '', true],
      ['Reading', 'rest', '', false],
    ]);
  });

  it.each([
    [
      'a suggested match keeps the label',
      'EMA',
      [['emails', 'suggested', LIKELY_NEXT_LABEL, false]],
    ],
    [
      'without a suggested match the recent group leads, undivided',
      'co',
      [['Cooking', 'recent', '', false]],
    ],
    ['only the rest matches', 'read', [['Reading', 'rest', '', false]]],
    ['nothing matches', 'xyz', []],
  ])('search: %s', (_case, search, expected) => {
    const items = recentViewItems(flat.slice(0, 4), { search }, { nextAfter: [2], recent: [4] });
    expect(groups(items)).toEqual(expected);
  });

  it('drops excluded and, with trackableOnly, folder activities from every group', () => {
    const items = recentViewItems(
      flat,
      { excludeId: 5, excludeIds: [6], trackableOnly: true },
      { aroundNow: [5, 10, 7], recent: [6, 10, 9] },
    );
    expect(groups(items).slice(0, 2)).toEqual([
      ['Walk', 'suggested', LIKELY_NEXT_LABEL, false],
      ['Sleep', 'recent', '', true],
    ]);
    expect(names(items)).not.toContain('Zen');
    expect(names(items)).not.toContain('Gym');
  });
});

describe('tree view', () => {
  const tree = [
    activity(1, 'Work', { trackable: false }),
    activity(2, 'Meetings', { parent_id: 1 }),
    activity(3, 'Coding', { parent_id: 1 }),
    activity(4, 'Reviews', { parent_id: 3 }),
    activity(5, 'Archive', { trackable: false }),
    activity(6, 'Old folder', { trackable: false, parent_id: 5 }),
    activity(7, 'Home'),
  ];
  const rows = (items: readonly ActivityItem[]) =>
    items.map(
      (item) => `${'-'.repeat(item.depth)}${item.activity.name}${item.selectable ? '' : '*'}`,
    );

  it.each([
    [
      'everything, siblings by name',
      {},
      ['Archive', '-Old folder', 'Home', 'Work', '-Coding', '--Reviews', '-Meetings'],
    ],
    [
      'trackable only: folders without trackable descendants vanish, others become unselectable',
      { trackableOnly: true },
      ['Home', 'Work*', '-Coding', '--Reviews', '-Meetings'],
    ],
    [
      'an excluded parent lifts its children to the top level',
      { excludeId: 3 },
      ['Archive', '-Old folder', 'Home', 'Reviews', 'Work', '-Meetings'],
    ],
    [
      'a search keeps matching rows at their depths without their ancestors',
      { search: 'view' },
      ['--Reviews'],
    ],
  ])('%s', (_case, filter, expected) => {
    expect(rows(treeViewItems(tree, filter))).toEqual(expected);
  });

  it('still shows activities whose parent chain loops', () => {
    const looped = [activity(1, 'A', { parent_id: 2 }), activity(2, 'B', { parent_id: 1 })];
    expect(rows(treeViewItems(looped, {}))).toEqual(['A', '-B']);
  });

  it('keyboard stepping skips unselectable folders and stays put at the ends', () => {
    const items = selectorItems({
      view: 'tree',
      activities: tree,
      filter: { trackableOnly: true },
      lists: {},
      showNoneOption: true,
    });
    expect(names(items)).toEqual(['None', 'Home', 'Work', 'Coding', 'Reviews', 'Meetings']);
    expect(stepHighlight(items, 1, 1)).toBe(3);
    expect(stepHighlight(items, 3, -1)).toBe(1);
    expect(stepHighlight(items, 0, -1)).toBe(0);
    expect(stepHighlight(items, 5, 1)).toBe(5);
  });
});

describe('A-Z view and the None row', () => {
  it('lists offered activities by name and offers None first unless searching', () => {
    const input = {
      view: 'az' as const,
      activities: flat.slice(0, 5),
      lists: {},
      showNoneOption: true,
    };
    expect(names(selectorItems({ ...input, filter: {} }))).toEqual([
      'None',
      'Cooking',
      'Écriture',
      'emails',
      'Gym',
      'Reading',
    ]);
    expect(names(selectorItems({ ...input, filter: { search: ' G' } }))).toEqual([
      'Cooking',
      'Gym',
      'Reading',
    ]);
    expect(names(azViewItems(flat, { trackableOnly: true, search: 'zen' }))).toEqual([]);
  });
});
