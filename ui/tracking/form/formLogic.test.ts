import { describe, expect, it } from 'vitest';
import { ServiceError } from '../../services/apiErrors';
import type { Activity, Area } from '../records';
import {
  addAssignmentRow,
  areasForRow,
  evenShares,
  removeAssignmentRow,
  setRowPercentage,
} from './assignments';
import { initialFormState, type ActivityFormState, type AssignmentRow } from './formState';
import { scheduleKeys, toggleScheduleKey } from './goalSchedule';
import { buildActivityRequest, creationFailureMessages } from './requestBody';
import { moveBorder, nudgeBorder, ringSegments } from './ring';
import { validateActivityForm } from './validation';

const areas: Area[] = [
  { id: 1, name: 'Health', color: '#10b981' },
  { id: 2, name: 'Work', color: null },
  { id: 3, name: 'Family', color: '#ef4444' },
];

const rows = (...values: [number | null, number][]): AssignmentRow[] =>
  values.map(([area_id, percentage]) => ({ area_id, percentage }));
const shares = (list: AssignmentRow[]) => list.map((row) => row.percentage);

function form(changes: Partial<ActivityFormState> = {}): ActivityFormState {
  return { ...initialFormState(null), name: 'Tennis', ...changes };
}

describe('area split rows', () => {
  it.each([
    [1, [100]],
    [3, [34, 33, 33]],
    [6, [17, 17, 17, 17, 16, 16]],
  ])('even shares over %i rows', (n, expected) => {
    expect(evenShares(n)).toEqual(expected);
  });

  it.each([
    ['three rows, 50 into the first', [34, 33, 33], 0, 50, [50, 25, 25]],
    ['two rows, 100 into the first: the other stays at 1', [50, 50], 0, 100, [100, 1]],
    ['below 1 is held at 1', [50, 50], 1, 0, [99, 1]],
    ['above 100 is held at 100', [60, 40], 1, 250, [1, 100]],
    ['one row changes alone', [100], 0, 40, [40]],
    ['an unchanged value changes nothing', [70, 20, 10], 1, 20, [70, 20, 10]],
    [
      'the rounding remainder goes to the first largest other row',
      [40, 30, 30],
      0,
      41,
      [41, 29, 30],
    ],
    ['others at 0 share the rest evenly, first ones first', [100, 0, 0], 0, 95, [95, 3, 2]],
  ])('typing: %s', (_case, before, index, typed, after) => {
    const start = before.map((p, i) => ({ area_id: i + 1, percentage: p }));
    expect(shares(setRowPercentage(start, index, typed))).toEqual(after);
  });

  it('adding takes the first unused area and evens the split; removing evens it again', () => {
    const added = addAssignmentRow(rows([2, 60], [1, 40]), areas);
    expect(added).toEqual(rows([2, 34], [1, 33], [3, 33]));
    expect(addAssignmentRow(added, areas).at(-1)).toEqual({ area_id: null, percentage: 25 });
    expect(removeAssignmentRow(added, 0)).toEqual(rows([1, 50], [3, 50]));
    expect(removeAssignmentRow(rows([1, 100]), 0)).toEqual([]);
    expect(areasForRow(added, areas, 1).map((area) => area.id)).toEqual([1]);
  });
});

describe('ring geometry', () => {
  it('lays out segments over 360 − 3n degrees from half a gap past the top', () => {
    const [a, b] = ringSegments([50, 50]);
    expect(a).toEqual({ start: -88.5, end: 88.5 });
    expect(b).toEqual({ start: 91.5, end: 268.5 });
  });

  it.each([
    ['pointer at three o’clock gives the first a quarter', [50, 50], 0, 0, [25, 75]],
    ['positions count from the segments before', [20, 30, 50], 1, 90, [20, 30, 50]],
    ['inside the pair splits it', [30, 40, 30], 1, 126, [30, 30, 40]],
    ['past the pair is held at its sum minus 1', [20, 30, 50], 1, -92, [20, 79, 1]],
    ['behind the border wraps round to the far end', [40, 30, 30], 1, -80, [40, 59, 1]],
  ])('dragging: %s', (_case, before, k, angle, after) => {
    expect(moveBorder(before, k, angle)).toEqual(after);
  });

  it('refuses borders that do not exist and keeps each of a pair at 1 or more', () => {
    expect(moveBorder([100], 0, 0)).toBeNull();
    expect(moveBorder([1, 1, 98], 0, 10)).toEqual([1, 1, 98]);
    expect(nudgeBorder([1, 99], 0, -1)).toBeNull();
    expect(nudgeBorder([50, 50], 0, 1)).toEqual([51, 49]);
  });
});

describe('form validation', () => {
  const useAreas = { useAreas: true };
  const weekly = (schedule: Record<string, number>) =>
    ({ periodType: 'weekly', customSchedule: { type: 'weekly', schedule } }) as const;
  const monthly = (schedule: Record<string, number>) =>
    ({ periodType: 'monthly', customSchedule: { type: 'monthly', schedule } }) as const;
  const goal = (changes: Partial<ActivityFormState>) => ({ goalEnabled: true, ...changes });

  it.each<[string, Partial<ActivityFormState>, Record<string, string>]>([
    ['a valid form', { assignments: rows([1, 60], [2, 40]) }, {}],
    ['a blank name', { name: '   ' }, { name: 'Name is required' }],
    [
      'a row without area',
      { assignments: rows([1, 50], [null, 50]) },
      { assignments: 'All assignments must have an area selected' },
    ],
    [
      'a repeated area',
      { assignments: rows([1, 50], [1, 50]) },
      { assignments: 'Cannot assign the same area multiple times' },
    ],
    [
      'a total above 100 overwrites the area message',
      { assignments: rows([null, 100], [2, 1]) },
      { assignments: 'Total percentage must equal 100% (current: 101%)' },
    ],
    [
      'a share outside 1 to 100 comes last',
      { assignments: rows([1, 0], [2, 100]) },
      { assignments: 'Each percentage must be between 1 and 100' },
    ],
    [
      'rows of a folder are not checked',
      { trackableEnabled: false, assignments: rows([1, 5]) },
      {},
    ],
    ['a daily goal at 0 minutes', goal({}), { goal: 'Please set a target duration' }],
    [
      'a daily goal above a day',
      goal({ targetMinutes: 1441 }),
      { goal: 'Target duration cannot exceed 24 hours' },
    ],
    ['a disabled goal is not checked', { targetMinutes: 0 }, {}],
    [
      'a weekly day ticked without time, in ticking order',
      goal(weekly({ friday: 30, monday: 0, tuesday: 0 })),
      { goal: 'Monday is selected but has no time set' },
    ],
    [
      'a weekly day above a day',
      goal(weekly({ sunday: 1500 })),
      { goal: 'Sunday cannot exceed 24 hours' },
    ],
    [
      'weekly days without any time',
      goal(weekly({ monday: 0 })),
      { goal: 'Select at least one day with a goal' },
    ],
    [
      'weekly without a schedule',
      goal({ periodType: 'weekly', customSchedule: null }),
      { goal: 'Weekly schedule requires at least one day with a goal' },
    ],
    [
      'monthly dates are checked in day order, the last day after them',
      goal(monthly({ last: 0, '15': 0, '3': 20 })),
      { goal: 'Day 15 is selected but has no time set' },
    ],
    [
      'the last day without time',
      goal(monthly({ last: 0, '3': 20 })),
      { goal: 'Last day is selected but has no time set' },
    ],
    [
      'a monthly date above a day',
      goal(monthly({ '31': 2000 })),
      { goal: 'Day 31 cannot exceed 24 hours' },
    ],
    [
      'monthly dates without any time',
      goal(monthly({ '1': 0 })),
      { goal: 'Select at least one date with a goal' },
    ],
    [
      'monthly without a schedule',
      goal({ periodType: 'monthly', customSchedule: null }),
      { goal: 'Monthly schedule requires at least one date with a goal' },
    ],
  ])('%s', (_case, changes, expected) => {
    expect(validateActivityForm(form(changes), useAreas)).toEqual(expected);
  });

  it('does not check rows that are not sent while areas are off', () => {
    expect(validateActivityForm(form({ assignments: rows([1, 5]) }), { useAreas: false })).toEqual(
      {},
    );
  });

  it('keeps weekly days in ticking order and monthly keys in day order', () => {
    let schedule = toggleScheduleKey({ type: 'weekly', schedule: {} }, 'friday');
    schedule = toggleScheduleKey(schedule, 'monday');
    expect(scheduleKeys(schedule)).toEqual(['friday', 'monday']);
    expect(
      scheduleKeys({ type: 'monthly', schedule: { last: 1, '30': 1, '2': 1, '10': 1 } }),
    ).toEqual(['2', '10', '30', 'last']);
  });
});

describe('request bodies', () => {
  it.each([
    ['an emoji is saved without colour', '🎾', '#ef4444', '🎾', null],
    ['a glyph keeps the chosen colour', ' icon:tennis ', '#ef4444', 'icon:tennis', '#ef4444'],
    ['no icon is null', '  ', '#ef4444', null, null],
  ])('%s', (_case, icon, iconColor, expectedIcon, expectedColor) => {
    const body = buildActivityRequest(form({ icon, iconColor }), { useAreas: true });
    expect([body.icon, body.icon_color]).toEqual([expectedIcon, expectedColor]);
  });

  it('sends the split only while trackable with areas on', () => {
    const state = form({ assignments: rows([1, 70], [2, 30]) });
    expect(buildActivityRequest(state, { useAreas: true }).assignments).toEqual([
      { area_id: 1, percentage: 70 },
      { area_id: 2, percentage: 30 },
    ]);
    expect(buildActivityRequest(state, { useAreas: false }).assignments).toEqual([]);
    const folder = buildActivityRequest({ ...state, trackableEnabled: false }, { useAreas: true });
    expect([folder.trackable, folder.assignments]).toEqual([false, []]);
  });

  it('a new activity from the track screen is trackable with no area rows', () => {
    const state = { ...initialFormState(null, 7), name: 'Quick' };
    expect(buildActivityRequest(state, { useAreas: true, trackableForced: true })).toEqual({
      name: 'Quick',
      icon: null,
      icon_color: null,
      parent_id: 7,
      trackable: true,
      assignments: [],
      goal: null,
    });
  });

  it.each([
    [
      'daily',
      { targetMinutes: 90 },
      { goalType: 'minimum', targetMinutes: 90, periodType: 'daily', customSchedule: null },
    ],
    [
      'weekly sums its schedule',
      {
        goalType: 'maximum',
        targetMinutes: 5,
        periodType: 'weekly',
        customSchedule: { type: 'weekly', schedule: { monday: 60, friday: 45 } },
      },
      {
        goalType: 'maximum',
        targetMinutes: 105,
        periodType: 'weekly',
        customSchedule: { type: 'weekly', schedule: { monday: 60, friday: 45 } },
      },
    ],
    [
      'monthly sums its schedule',
      {
        goalType: 'exact',
        periodType: 'monthly',
        customSchedule: { type: 'monthly', schedule: { '1': 30, last: 30 } },
      },
      {
        goalType: 'exact',
        targetMinutes: 60,
        periodType: 'monthly',
        customSchedule: { type: 'monthly', schedule: { '1': 30, last: 30 } },
      },
    ],
  ] as const)('goal body: %s', (_case, changes, expected) => {
    const body = buildActivityRequest(
      form({ goalEnabled: true, ...(changes as Partial<ActivityFormState>) }),
      { useAreas: true },
    );
    expect(body.goal).toEqual(expected);
  });

  it('an existing activity round-trips into the same body', () => {
    const activity: Activity = {
      id: 4,
      name: 'Gym',
      icon: 'icon:dumbbell',
      icon_color: '#22c55e',
      parent_id: 2,
      trackable: true,
      goal: {
        goalType: 'minimum',
        periodType: 'weekly',
        targetMinutes: 120,
        customSchedule: { type: 'weekly', schedule: { monday: 60, thursday: 60 } },
      },
      assignments: [{ area_id: 1, area_name: 'Health', percentage: 100 }],
      created_at: '2024-01-01T00:00:00.000Z',
      updated_at: '2024-01-01T00:00:00.000Z',
    };
    expect(buildActivityRequest(initialFormState(activity), { useAreas: true })).toEqual({
      name: 'Gym',
      icon: 'icon:dumbbell',
      icon_color: '#22c55e',
      parent_id: 2,
      trackable: true,
      assignments: [{ area_id: 1, percentage: 100 }],
      goal: activity.goal,
    });
  });
});

describe('refused creation', () => {
  it.each([
    [
      'field lists and nested objects',
      { name: ['Name taken.'], goal: { targetMinutes: ['Too long.'] } },
      { fields: { name: 'Name taken.', goal: 'Too long.' } },
    ],
    [
      'a sentence about trackability',
      { non_field_errors: ['Other.', 'A Trackable activity needs areas.'] },
      { fields: { trackable: 'A Trackable activity needs areas.' } },
    ],
    ['a detail about something else', { detail: 'Server busy.' }, { fields: {}, general: 'Boom' }],
  ])('%s', (_case, body, expected) => {
    expect(creationFailureMessages(new ServiceError('Boom', 400, body))).toEqual(expected);
  });
});
