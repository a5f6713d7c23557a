// What the activity dialog edits, and where a fresh dialog starts from.
import type { Activity, CustomSchedule, GoalPeriodType, GoalType } from '../records';

/** Glyph colour of a new activity, and of one saved without a colour. */
export const DEFAULT_ICON_COLOR = '#3b82f6';

/** One row of the area split; the area is unset until the user picks one. */
export interface AssignmentRow {
  area_id: number | null;
  percentage: number;
}

export interface ActivityFormState {
  name: string;
  /** Icon reference, "" for none. */
  icon: string;
  iconColor: string;
  parent_id: number | null;
  assignments: AssignmentRow[];
  trackableEnabled: boolean;
  goalEnabled: boolean;
  goalType: GoalType;
  periodType: GoalPeriodType;
  targetMinutes: number;
  customSchedule: CustomSchedule | null;
}

export type FormField = 'name' | 'assignments' | 'goal' | 'trackable';

export type FieldErrors = Partial<Record<FormField, string>>;

function copySchedule(schedule: CustomSchedule | null | undefined): CustomSchedule | null {
  if (!schedule) return null;
  return schedule.type === 'weekly'
    ? { type: 'weekly', schedule: { ...schedule.schedule } }
    : { type: 'monthly', schedule: { ...schedule.schedule } };
}

export function initialFormState(
  activity: Activity | null | undefined,
  initialParentId: number | null = null,
): ActivityFormState {
  if (!activity) {
    return {
      name: '',
      icon: '',
      iconColor: DEFAULT_ICON_COLOR,
      parent_id: initialParentId,
      assignments: [],
      trackableEnabled: true,
      goalEnabled: false,
      goalType: 'minimum',
      periodType: 'daily',
      targetMinutes: 0,
      customSchedule: null,
    };
  }
  const goal = activity.goal;
  return {
    name: activity.name,
    icon: activity.icon ?? '',
    iconColor: activity.icon_color || DEFAULT_ICON_COLOR,
    parent_id: activity.parent_id ?? null,
    assignments: (activity.assignments ?? []).map((assignment) => ({
      area_id: assignment.area_id,
      percentage: assignment.percentage,
    })),
    trackableEnabled: activity.trackable,
    goalEnabled: goal !== null && goal !== undefined,
    goalType: goal?.goalType ?? 'minimum',
    periodType: goal?.periodType ?? 'daily',
    targetMinutes: goal?.targetMinutes ?? 0,
    customSchedule: copySchedule(goal?.customSchedule),
  };
}
