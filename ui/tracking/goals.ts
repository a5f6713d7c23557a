import type { CalendarDay, Goal, GoalProgress, WeekdayName } from './records';

const WEEKDAY_NAMES: readonly WeekdayName[] = [
  'sunday',
  'monday',
  'tuesday',
  'wednesday',
  'thursday',
  'friday',
  'saturday',
];

/** A local calendar day: either a Date (its local date counts) or a "yyyy-MM-dd" text. */
export type DayInput = Date | CalendarDay;

function toLocalDate(day: DayInput): Date {
  if (day instanceof Date) return day;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  if (!match) throw new RangeError(`Not a calendar day: "${day}"`);
  return new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
}

function positive(value: number | undefined): number | null {
  return typeof value === 'number' && value > 0 ? value : null;
}

/**
 * The goal's target in minutes for one local day, or null when the goal does not apply
 * that day. A target of 0 is different from null: the goal applies with zero minutes.
 */
export function goalTargetForDate(goal: Goal | null | undefined, day: DayInput): number | null {
  if (!goal) return null;
  const date = toLocalDate(day);
  const weekday = date.getDay();
  const isWeekend = weekday === 0 || weekday === 6;
  switch (goal.periodType) {
    case 'daily':
      return goal.targetMinutes;
    case 'workday':
      return isWeekend ? null : goal.targetMinutes;
    case 'weekend':
      return isWeekend ? goal.targetMinutes : null;
    case 'weekly': {
      const custom = goal.customSchedule;
      if (!custom || custom.type !== 'weekly') return null;
      return positive(custom.schedule[WEEKDAY_NAMES[weekday]!]) ?? 0;
    }
    case 'monthly': {
      const custom = goal.customSchedule;
      if (!custom || custom.type !== 'monthly') return null;
      const schedule = custom.schedule;
      const dayOfMonth = date.getDate();
      const daysInMonth = new Date(date.getFullYear(), date.getMonth() + 1, 0).getDate();
      const own = positive(schedule[String(dayOfMonth)]);
      if (own !== null) return own;
      if (dayOfMonth !== daysInMonth) return 0;
      const last = positive(schedule['last']);
      if (last !== null) return last;
      // Days 29 to 31 fall back to the last day of a shorter month.
      for (let d = daysInMonth + 1; d <= 31; d++) {
        const value = positive(schedule[String(d)]);
        if (value !== null) return value;
      }
      return 0;
    }
    default:
      return null;
  }
}

const NOT_APPLICABLE: GoalProgress = {
  fillPercent: 0,
  progressPercent: 0,
  status: 'success',
  applies: false,
};

/** Progress of `trackedMinutes` against `targetMinutes` (null: no target that day). */
export function evaluateGoal(
  trackedMinutes: number,
  targetMinutes: number | null | undefined,
  goalType: string,
): GoalProgress {
  if (targetMinutes === null || targetMinutes === undefined) return { ...NOT_APPLICABLE };
  if (goalType !== 'minimum' && goalType !== 'maximum' && goalType !== 'exact') {
    return { ...NOT_APPLICABLE };
  }
  if (targetMinutes === 0) {
    if (trackedMinutes > 0) {
      return {
        fillPercent: 100,
        progressPercent: 100,
        status: goalType === 'minimum' ? 'success' : 'danger',
        applies: true,
      };
    }
    return { fillPercent: 0, progressPercent: 0, status: 'success', applies: true };
  }
  // Multiply before dividing: 11 / 10 * 100 is 110.00000000000001 and would miss the 10 % border.
  const progress = (trackedMinutes * 100) / targetMinutes;
  let status: GoalProgress['status'];
  if (goalType === 'maximum') {
    status = progress > 100 ? 'danger' : 'success';
  } else if (goalType === 'minimum') {
    status = progress >= 100 ? 'success' : progress >= 70 ? 'warning' : 'danger';
  } else {
    const deviation = Math.abs(100 - progress);
    status = deviation <= 10 ? 'success' : deviation <= 30 ? 'warning' : 'danger';
  }
  return {
    fillPercent: Math.min(100, progress),
    progressPercent: progress,
    status,
    applies: true,
  };
}
