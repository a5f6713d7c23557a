import type { ActivityFormState, FieldErrors } from './formState';
import { MAX_DAY_MINUTES, scheduleKeyName, scheduleKeys } from './goalSchedule';

export interface ValidationContext {
  /** The user's areas are in use, so the split is sent and checked. */
  useAreas: boolean;
}

/** Whether the area rows are part of what is saved. */
export function sendsAssignments(state: ActivityFormState, context: ValidationContext): boolean {
  return state.trackableEnabled && context.useAreas;
}

function assignmentError(state: ActivityFormState): string | undefined {
  const rows = state.assignments;
  if (rows.length === 0) return undefined;
  // Later rules overwrite earlier ones, so the last problem found is the one shown.
  let message: string | undefined;
  if (rows.some((row) => row.area_id === null)) {
    message = 'All assignments must have an area selected';
  }
  const areaIds = rows.map((row) => row.area_id).filter((id) => id !== null);
  if (new Set(areaIds).size !== areaIds.length) {
    message = 'Cannot assign the same area multiple times';
  }
  const sum = rows.reduce((total, row) => total + row.percentage, 0);
  if (sum !== 100) message = `Total percentage must equal 100% (current: ${sum}%)`;
  if (rows.some((row) => !(row.percentage >= 1 && row.percentage <= 100))) {
    message = 'Each percentage must be between 1 and 100';
  }
  return message;
}

function goalError(state: ActivityFormState): string | undefined {
  const schedule = state.customSchedule;
  const custom =
    state.periodType === 'weekly' ? 'weekly' : state.periodType === 'monthly' ? 'monthly' : null;
  if (custom) {
    const unit = custom === 'weekly' ? 'day' : 'date';
    if (!schedule || schedule.type !== custom) {
      return `${custom === 'weekly' ? 'Weekly' : 'Monthly'} schedule requires at least one ${unit} with a goal`;
    }
    const keys = scheduleKeys(schedule);
    const minutesOf = (key: string) => (schedule.schedule as Record<string, number>)[key] ?? 0;
    if (!keys.some((key) => minutesOf(key) > 0)) return `Select at least one ${unit} with a goal`;
    for (const key of keys) {
      const minutes = minutesOf(key);
      const name = scheduleKeyName(schedule, key);
      if (minutes < 1) return `${name} is selected but has no time set`;
      if (minutes > MAX_DAY_MINUTES) return `${name} cannot exceed 24 hours`;
    }
    return undefined;
  }
  if (state.targetMinutes < 1) return 'Please set a target duration';
  if (state.targetMinutes > MAX_DAY_MINUTES) return 'Target duration cannot exceed 24 hours';
  return undefined;
}

/** Every problem of the form, one message per field. */
export function validateActivityForm(
  state: ActivityFormState,
  context: ValidationContext,
): FieldErrors {
  const errors: FieldErrors = {};
  if (state.name.trim() === '') errors.name = 'Name is required';
  if (sendsAssignments(state, context)) {
    const message = assignmentError(state);
    if (message) errors.assignments = message;
  }
  if (state.goalEnabled) {
    const message = goalError(state);
    if (message) errors.goal = message;
  }
  return errors;
}

export function hasErrors(errors: FieldErrors): boolean {
  return Object.values(errors).some((message) => message !== undefined && message !== '');
}
