// Turns the form into the body the service takes for creating or updating an activity,
// and a refused creation back into messages beside the fields.
import { ServiceError } from '../../services/apiErrors';
import { GLYPH_PREFIX } from '../iconRef';
import type { ActivityRequest, Goal } from '../records';
import type { ActivityFormState, FieldErrors } from './formState';
import { scheduleTotal } from './goalSchedule';

export interface BodyContext {
  useAreas: boolean;
  /** The track screen creates activities that can always be tracked. */
  trackableForced?: boolean;
}

function goalBody(state: ActivityFormState): Goal | null {
  if (!state.goalEnabled) return null;
  const schedule = state.customSchedule;
  if (
    (state.periodType === 'weekly' || state.periodType === 'monthly') &&
    schedule?.type === state.periodType
  ) {
    return {
      goalType: state.goalType,
      targetMinutes: scheduleTotal(schedule),
      periodType: state.periodType,
      customSchedule: schedule,
    };
  }
  return {
    goalType: state.goalType,
    targetMinutes: state.targetMinutes,
    periodType: state.periodType,
    customSchedule: null,
  };
}

/** The create or update body of a validated form. */
export function buildActivityRequest(
  state: ActivityFormState,
  context: BodyContext,
): ActivityRequest {
  const icon = state.icon.trim();
  const trackable = context.trackableForced ? true : state.trackableEnabled;
  return {
    name: state.name,
    icon: icon === '' ? null : icon,
    icon_color: icon.startsWith(GLYPH_PREFIX) ? state.iconColor : null,
    parent_id: state.parent_id,
    trackable,
    assignments:
      trackable && context.useAreas
        ? state.assignments.flatMap((row) =>
            row.area_id === null ? [] : [{ area_id: row.area_id, percentage: row.percentage }],
          )
        : [],
    goal: goalBody(state),
  };
}

/** The first text in a value, a list or an object. */
function firstText(value: unknown, depth = 0): string | undefined {
  if (typeof value === 'string') return value || undefined;
  if (depth > 4 || value === null || typeof value !== 'object') return undefined;
  for (const member of Array.isArray(value) ? value : Object.values(value)) {
    const found = firstText(member, depth + 1);
    if (found) return found;
  }
  return undefined;
}

function allTexts(value: unknown, depth = 0): string[] {
  if (typeof value === 'string') return [value];
  if (depth > 4 || value === null || typeof value !== 'object') return [];
  return (Array.isArray(value) ? value : Object.values(value)).flatMap((member) =>
    allTexts(member, depth + 1),
  );
}

const FIELD_NAMES = ['name', 'assignments', 'goal', 'trackable'] as const;

/**
 * The field messages of a refused creation. `general` carries the service's sentence when
 * no field could be named, so a refusal is never silent.
 */
export function creationFailureMessages(err: unknown): { fields: FieldErrors; general?: string } {
  const fields: FieldErrors = {};
  const body = err instanceof ServiceError ? err.fieldErrors : undefined;
  if (body) {
    for (const field of FIELD_NAMES) {
      const text = firstText(body[field]);
      if (text) fields[field] = text;
    }
    for (const member of ['non_field_errors', 'detail']) {
      const text = allTexts(body[member]).find((candidate) => /trackable/i.test(candidate));
      if (text) fields.trackable = text;
    }
  }
  if (Object.keys(fields).length > 0) return { fields };
  const general = err instanceof Error && err.message ? err.message : 'Failed to create activity';
  return { fields, general };
}
