import { describe, expect, it } from 'vitest';
import type { StatisticsResult } from '../../stats/records';
import type { Activity, Area, Goal } from '../records';
import { trackedTimeFromSeconds } from '../trackedTime';
import {
  areaStripe,
  buildTree,
  groupAlphabetically,
  groupByArea,
  groupTotalSeconds,
  visibleTreeRows,
} from './arrangements';
import { choiceText, confirmationText, deletionDuration } from './DeleteActivityDialog';
import { dragOffset, paneAfterDrag, paneAfterWheel, wheelDelta } from './fullWindow';
import { RetainedTime, formatClock, formatDuration, formatTarget, goalDisplay } from './liveTime';
import {
  minutesByActivity,
  runningPartToday,
  summedGoal,
  withPeriodFigures,
} from './periodFigures';
import { syncBannerText } from './syncBanner';

function activity(id: number, overrides: Partial<Activity> = {}): Activity {
  return {
    id,
    name: `Activity ${id}`,
    icon: null,
    icon_color: null,
    parent_id: null,
    trackable: true,
    goal: null,
    assignments: [],
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

const seconds = (n: number) => trackedTimeFromSeconds(n);
const goal = (periodType: Goal['periodType'], targetMinutes: number): Goal => ({
  goalType: 'minimum',
  periodType,
  targetMinutes,
  customSchedule: null,
});
const at = (y: number, m: number, d: number, h = 12, min = 0) =>
  new Date(y, m - 1, d, h, min).getTime();

describe('texts of figures', () => {
  it.each([
    [0, '0:00', '0s'],
    [5, '0:05', '5s'],
    [125, '2:05', '2m 5s'],
    [3605, '1:00:05', '1h 0m 5s'],
    [-3, '0:00', '0s'],
  ])('%i seconds: clock %s, duration %s', (value, clock, duration) => {
    expect(formatClock(value)).toBe(clock);
    expect(formatDuration(value)).toBe(duration);
  });

  it.each([
    [45, '45m'],
    [120, '2h'],
    [90, '1h 30m'],
  ])('target of %i minutes is %s', (minutes, text) => {
    expect(formatTarget(minutes)).toBe(text);
  });
});

describe('live time of a row', () => {
  const noon = at(2026, 3, 2, 12);

  it('keeps the last live value after a stop until the base changes', () => {
    const row = new RetainedTime();
    expect(row.total(600, true, 0, noon)).toBe(600);
    expect(row.total(600, true, 90, noon + 90_000)).toBe(690);
    // Stopped: the service has not counted those 90 s yet.
    expect(row.total(600, false, 0, noon + 91_000)).toBe(690);
    expect(row.total(600, false, 0, noon + 95_000)).toBe(690);
    // The refreshed figure includes them.
    expect(row.total(690, false, 0, noon + 96_000)).toBe(690);
  });

  it('retains nothing for a run shorter than a second', () => {
    const row = new RetainedTime();
    row.total(60, true, 0, noon);
    expect(row.total(60, false, 0, noon + 500)).toBe(60);
  });

  it('counts a base from yesterday as 0 once a running entry passes midnight, until it changes', () => {
    const row = new RetainedTime(true);
    const beforeMidnight = at(2026, 3, 2, 23, 59);
    expect(row.total(3600, true, 30, beforeMidnight)).toBe(3630);
    const after = at(2026, 3, 3, 0, 1);
    expect(row.total(3600, true, 60, after)).toBe(60);
    expect(row.total(0, true, 70, after + 10_000)).toBe(70);
    // Without the rule (tiles), the base stays.
    expect(new RetainedTime(false).total(3600, true, 60, after)).toBe(3660);
  });

  it('shows a goal pill only on days the goal applies', () => {
    const saturday = new Date(2026, 2, 7);
    expect(goalDisplay(goal('workday', 60), 60, saturday)).toBeNull();
    const monday = new Date(2026, 2, 9);
    expect(goalDisplay(goal('workday', 60), 45 * 60, monday)).toMatchObject({
      target: 60,
      progress: { status: 'warning' },
    });
    expect(goalDisplay(null, 100, monday)).toBeNull();
  });
});

describe('tree arrangement', () => {
  const list = [
    activity(1, { name: 'Work', trackable: false, todayTrackedTime: seconds(0) }),
    activity(2, { parent_id: 1, order: 2, todayTrackedTime: seconds(120) }),
    activity(3, { parent_id: 1, order: 1, todayTrackedTime: seconds(60) }),
    activity(4, { parent_id: 3, todayTrackedTime: seconds(30) }),
    activity(5, { parent_id: 99, todayTrackedTime: seconds(999) }),
  ];

  it('sums each node with its descendants and flags the running branch', () => {
    const tree = buildTree(list, 4);
    expect(tree).toHaveLength(1);
    const [work] = tree;
    expect(work!.aggregatedSeconds).toBe(210);
    expect(work!.containsRunning).toBe(true);
    expect(
      work!.children.map((c) => [c.activity.id, c.aggregatedSeconds, c.containsRunning]),
    ).toEqual([
      [3, 90, true],
      [2, 120, false],
    ]);
  });

  it('hides orphans and the subtrees of collapsed nodes', () => {
    const tree = buildTree(list, null);
    expect(visibleTreeRows(tree, new Set()).map((n) => n.activity.id)).toEqual([1, 3, 4, 2]);
    expect(visibleTreeRows(tree, new Set([3])).map((n) => n.activity.id)).toEqual([1, 3, 2]);
  });
});

describe('by-area arrangement', () => {
  const areas: Area[] = [
    { id: 10, name: 'Work', color: '#3b82f6' },
    { id: 20, name: 'Health', color: null },
    { id: 30, name: 'Empty', color: '#000000' },
  ];
  const split = activity(1, {
    todayTrackedTime: seconds(180),
    assignments: [
      { area_id: 10, area_name: 'Work', percentage: 50 },
      { area_id: 20, area_name: 'Health', percentage: 50 },
    ],
  });
  const loose = activity(2, { todayTrackedTime: seconds(40) });
  const folder = activity(3, { trackable: false });

  it('gives each area its share and lists unassigned activities last', () => {
    const groups = groupByArea([split, loose, folder], areas);
    expect(groups.map((g) => [g.name, g.members.map((m) => m.activity.id)])).toEqual([
      ['Work', [1]],
      ['Health', [1]],
      ['Unassigned', [2]],
    ]);
    expect(groups.map((g) => groupTotalSeconds(g, null, 0))).toEqual([90, 90, 40]);
  });

  it('adds the running activity’s share of the live part to its groups only', () => {
    const [work, health, unassigned] = groupByArea([split, loose], areas);
    expect(groupTotalSeconds(work!, 1, 60)).toBe(120);
    expect(groupTotalSeconds(health!, 1, 60)).toBe(120);
    expect(groupTotalSeconds(unassigned!, 1, 60)).toBe(40);
  });

  it('draws stripes: running red, one area its colour, several hard stops, none transparent', () => {
    expect(areaStripe(split, areas, true, true)).toBe('#ef4444');
    expect(areaStripe(loose, areas, false, true)).toBe('transparent');
    expect(
      areaStripe(
        { assignments: [{ area_id: 10, area_name: '', percentage: 100 }] },
        areas,
        false,
        true,
      ),
    ).toBe('#3b82f6');
    expect(areaStripe(split, areas, false, true)).toBe(
      'linear-gradient(to bottom, #3b82f6 0%, #3b82f6 50%, #6b7280 50%, #6b7280 100%)',
    );
    expect(areaStripe(split, areas, false, false)).toBe('transparent');
  });
});

describe('A–Z arrangement', () => {
  it('sorts locale-aware and groups by the upper-cased first character', () => {
    const names = ['banana', 'Äpfel', 'apple', 'cherry', '', 'Birne'];
    const groups = groupAlphabetically(
      names.map((name, i) => activity(i + 1, { name })),
      'de',
    );
    expect(groups.map((g) => [g.letter, g.activities.map((a) => a.name)])).toEqual([
      ['#', ['']],
      ['A', ['Äpfel', 'apple']],
      ['B', ['banana', 'Birne']],
      ['C', ['cherry']],
    ]);
  });
});

describe('period mode', () => {
  it('subtracts the running part since midnight, which the timers add live', () => {
    const now = at(2026, 3, 4, 10, 0);
    const stats: StatisticsResult = {
      period: { start: '2026-03-02', end: '2026-03-08' },
      total_minutes: 0,
      items: [
        { id: 1, name: 'A', minutes: 70, percentage: 0, color: '#000000' },
        { id: 2, name: 'B', minutes: 5, percentage: 0, color: '#000000' },
      ],
    };
    const running = {
      activity_id: 1,
      start_time: new Date(now - 10 * 60_000).toISOString(),
      today_start_time: null,
    };
    const [a, b, c] = withPeriodFigures(
      [activity(1), activity(2), activity(3)],
      minutesByActivity(stats),
      'week',
      running,
      now,
      1,
    );
    expect(a!.todayTrackedTime).toEqual({ hours: 1, minutes: 0, seconds: 0 });
    expect(b!.todayTrackedTime).toEqual({ hours: 0, minutes: 5, seconds: 0 });
    expect(c!.todayTrackedTime).toEqual({ hours: 0, minutes: 0, seconds: 0 });
  });

  it('counts only today’s part of an entry begun yesterday, and never below 0', () => {
    const now = at(2026, 3, 4, 0, 30);
    const yesterday = {
      start_time: new Date(now - 3 * 3600_000).toISOString(),
      today_start_time: null,
    };
    expect(runningPartToday(yesterday, now)).toBe(30 * 60);
    const [a] = withPeriodFigures(
      [activity(1)],
      new Map([[1, 10]]),
      'month',
      { activity_id: 1, ...yesterday },
      now,
      1,
    );
    expect(a!.todayTrackedTime).toEqual({ hours: 0, minutes: 0, seconds: 0 });
  });

  it.each([
    ['daily', 'week', 420],
    ['workday', 'week', 300],
    ['weekend', 'week', 120],
    ['daily', 'month', 60 * 31],
    ['workday', 'month', 60 * 22],
    ['daily', 'year', 60 * 365],
  ] as const)('a %s goal of 60 minutes sums to %i over the %s… (%i)', (periodType, period, sum) => {
    const wednesday = new Date(2026, 2, 4);
    expect(summedGoal(goal(periodType, 60), period, wednesday, 1)).toEqual({
      goalType: 'minimum',
      periodType: 'daily',
      targetMinutes: sum,
      customSchedule: null,
    });
  });

  it('drops a goal that applies on no day of the period', () => {
    const weekly: Goal = {
      goalType: 'maximum',
      periodType: 'weekly',
      targetMinutes: 0,
      customSchedule: null,
    };
    expect(summedGoal(weekly, 'week', new Date(2026, 2, 4), 1)).toBeNull();
  });
});

describe('offline and sync banner', () => {
  const base = { displayOnline: true, pending: 0, syncing: false, justSynced: null };
  it.each([
    [
      { displayOnline: false, pending: 1 },
      'Offline — 1 change saved on this device, will sync when you’re back online.',
    ],
    [
      { displayOnline: false, pending: 3 },
      'Offline — 3 changes saved on this device, will sync when you’re back online.',
    ],
    [
      { displayOnline: false, pending: 0 },
      'Offline — tracking is saved on this device and will sync when you’re back online.',
    ],
    [{ syncing: true, pending: 2 }, 'Syncing 2 changes…'],
    [{ syncing: true, pending: 1 }, 'Syncing 1 change…'],
    [{ syncing: true }, 'Syncing…'],
    [{ justSynced: 1 }, 'Synced 1 change.'],
    [{ justSynced: 4 }, 'Synced 4 changes.'],
    [{ justSynced: 0 }, null],
    [{}, null],
  ])('%j', (input, text) => {
    expect(syncBannerText({ ...base, ...input })).toBe(text);
  });
});

describe('delete dialog sentences', () => {
  it.each([
    [30, '1 min'],
    [7200, '2 h'],
    [3725, '1 h 2 min'],
  ])('%i seconds read %s', (value, text) => {
    expect(deletionDuration(value)).toBe(text);
  });

  it('words the confirmation and the choice without quotation marks', () => {
    expect(confirmationText('Reading', 0)).toBe(
      'This will permanently delete Reading. This cannot be undone.',
    );
    expect(confirmationText('Work', 2)).toBe(
      'This will permanently delete Work and the 2 activities nested under it. This cannot be undone.',
    );
    expect(choiceText('Work', 2, 5, 3725)).toBe(
      'Deleting Work also deletes 2 nested activities, with 5 time entries (1 h 2 min) between them. Choose how to remove them.',
    );
    expect(choiceText('Reading', 0, 1, 0)).toBe(
      'Reading has 1 time entry. Choose how to remove it.',
    );
  });
});

describe('full-window panes', () => {
  it.each([
    [-0.2, 'tracking'],
    [-0.3, 'history'],
    [0.3, 'tracking'],
  ] as const)('a drag of %f of the width from tracking shows %s', (share, pane) => {
    expect(paneAfterDrag('tracking', share * 1000, 1000)).toBe(pane);
  });

  it('resists beyond the ends, and settles the wheel past ±80', () => {
    expect(dragOffset('tracking', 90)).toBe(30);
    expect(dragOffset('tracking', -90)).toBe(-90);
    expect(dragOffset('history', -90)).toBe(-30);
    expect(paneAfterWheel('tracking', 81)).toBe('history');
    expect(paneAfterWheel('history', -81)).toBe('tracking');
    expect(paneAfterWheel('tracking', 80)).toBe('tracking');
    expect(wheelDelta({ deltaX: 0, deltaY: 40, shiftKey: true })).toBe(40);
    expect(wheelDelta({ deltaX: 0, deltaY: 40, shiftKey: false })).toBe(0);
  });
});
