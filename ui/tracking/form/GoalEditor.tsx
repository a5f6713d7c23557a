import type { CustomSchedule, GoalPeriodType, GoalType } from '../records';
import {
  GOAL_TYPES,
  LAST_DAY_KEY,
  MAX_DAY_MINUTES,
  PERIOD_STRATEGIES,
  WEEKDAYS,
  capitalise,
  clampDayMinutes,
  hoursAndMinutes,
  namesShortMonthDays,
  scheduleForPeriod,
  scheduleKeys,
  scheduleTotal,
  setScheduleMinutes,
  shortTotal,
  toggleScheduleKey,
} from './goalSchedule';

export interface GoalDraft {
  goalType: GoalType;
  periodType: GoalPeriodType;
  targetMinutes: number;
  customSchedule: CustomSchedule | null;
}

export interface GoalEditorProps extends GoalDraft {
  onChange(changes: Partial<GoalDraft>): void;
}

const MONTH_DAYS = Array.from({ length: 31 }, (_, index) => String(index + 1));

/** Goal type, period strategy and the target, or the weekly or monthly schedule. */
export function GoalEditor({
  goalType,
  periodType,
  targetMinutes,
  customSchedule,
  onChange,
}: GoalEditorProps) {
  const schedule = customSchedule?.type === periodType ? customSchedule : null;
  return (
    <div class="plenta-goal-editor">
      <label class="field">
        <span>Goal Type</span>
        <select
          class="input"
          value={goalType}
          onChange={(event) =>
            onChange({ goalType: (event.currentTarget as HTMLSelectElement).value as GoalType })
          }
        >
          {GOAL_TYPES.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </label>
      <label class="field">
        <span>Period Strategy</span>
        <select
          class="input"
          value={periodType}
          onChange={(event) => {
            const next = (event.currentTarget as HTMLSelectElement).value as GoalPeriodType;
            onChange({ periodType: next, customSchedule: scheduleForPeriod(next) });
          }}
        >
          {PERIOD_STRATEGIES.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
      </label>
      {periodType === 'weekly' ? (
        <WeeklySchedule
          schedule={schedule ?? { type: 'weekly', schedule: {} }}
          onChange={(next) => onChange({ customSchedule: next })}
        />
      ) : periodType === 'monthly' ? (
        <MonthlySchedule
          schedule={schedule ?? { type: 'monthly', schedule: {} }}
          onChange={(next) => onChange({ customSchedule: next })}
        />
      ) : (
        <div class="field">
          <span>Target Duration</span>
          <DurationStepper
            label="Target"
            minutes={targetMinutes}
            onChange={(minutes) => onChange({ targetMinutes: minutes })}
          />
        </div>
      )}
    </div>
  );
}

function minutesOf(schedule: CustomSchedule, key: string): number {
  return (schedule.schedule as Record<string, number | undefined>)[key] ?? 0;
}

function WeeklySchedule({
  schedule,
  onChange,
}: {
  schedule: CustomSchedule;
  onChange(schedule: CustomSchedule): void;
}) {
  const total = scheduleTotal(schedule);
  return (
    <section class="plenta-schedule" aria-label="Weekly Schedule">
      <div class="plenta-schedule-head">
        <span>Weekly Schedule</span>
        <span class="muted">{`Total: ${hoursAndMinutes(total)}`}</span>
      </div>
      {WEEKDAYS.map((day) => {
        const ticked = day in schedule.schedule;
        const name = capitalise(day);
        return (
          <div key={day} class="plenta-schedule-day">
            <label class="plenta-check">
              <input
                type="checkbox"
                checked={ticked}
                onChange={() => onChange(toggleScheduleKey(schedule, day))}
              />
              {name}
            </label>
            {ticked && (
              <DurationStepper
                label={name}
                minutes={minutesOf(schedule, day)}
                onChange={(minutes) => onChange(setScheduleMinutes(schedule, day, minutes))}
              />
            )}
          </div>
        );
      })}
      <div class="plenta-schedule-foot">
        <span>Weekly Total</span>
        <strong>{shortTotal(total)}</strong>
      </div>
    </section>
  );
}

function MonthlySchedule({
  schedule,
  onChange,
}: {
  schedule: CustomSchedule;
  onChange(schedule: CustomSchedule): void;
}) {
  const total = scheduleTotal(schedule);
  const chosen = (key: string) => key in schedule.schedule;
  return (
    <section class="plenta-schedule" aria-label="Monthly Schedule">
      <div class="plenta-schedule-head">
        <span>Monthly Schedule</span>
        <span class="muted">{`Total: ${hoursAndMinutes(total)}`}</span>
      </div>
      <div class="plenta-month-grid">
        {MONTH_DAYS.map((day) => (
          <button
            key={day}
            type="button"
            class={chosen(day) ? 'plenta-month-day chosen' : 'plenta-month-day'}
            aria-pressed={chosen(day)}
            onClick={() => onChange(toggleScheduleKey(schedule, day))}
          >
            {day}
          </button>
        ))}
      </div>
      <button
        type="button"
        class={chosen(LAST_DAY_KEY) ? 'button button-primary' : 'button button-outline'}
        aria-pressed={chosen(LAST_DAY_KEY)}
        onClick={() => onChange(toggleScheduleKey(schedule, LAST_DAY_KEY))}
      >
        Last day of month
      </button>
      {namesShortMonthDays(schedule) && (
        <p class="field-hint">
          Days 29-31 will fall back to the last available day in shorter months (e.g., day 31 → day
          30 in April)
        </p>
      )}
      {scheduleKeys(schedule).map((key) => {
        const title = key === LAST_DAY_KEY ? 'Last' : `Day ${key}`;
        return (
          <div key={key} class="plenta-schedule-day">
            <span>{title}</span>
            <DurationStepper
              label={title}
              minutes={minutesOf(schedule, key)}
              onChange={(minutes) => onChange(setScheduleMinutes(schedule, key, minutes))}
            />
          </div>
        );
      })}
      <div class="plenta-schedule-foot">
        <span>Monthly Total</span>
        <strong>{shortTotal(total)}</strong>
      </div>
    </section>
  );
}

const STEPS: readonly { text: string; delta: number; verb: string; amount: number }[] = [
  { text: '−10', delta: -10, verb: 'Subtract', amount: 10 },
  { text: '−', delta: -1, verb: 'Subtract', amount: 1 },
  { text: '+', delta: 1, verb: 'Add', amount: 1 },
  { text: '+10', delta: 10, verb: 'Add', amount: 10 },
];

/** Hours and minutes, each with buttons of 1 and 10; the total stays within one day. */
export function DurationStepper({
  label,
  minutes,
  onChange,
}: {
  /** Names the buttons for assistive technology, e.g. "Monday". */
  label: string;
  minutes: number;
  onChange(minutes: number): void;
}) {
  const units = [
    { unit: 'hours', suffix: 'h', value: Math.floor(minutes / 60), scale: 60 },
    { unit: 'minutes', suffix: 'm', value: minutes % 60, scale: 1 },
  ] as const;
  return (
    <div class="plenta-duration" role="group" aria-label={`${label} duration`}>
      {units.map(({ unit, suffix, value, scale }) => (
        <div key={unit} class="plenta-stepper">
          {STEPS.slice(0, 2).map((step) => (
            <StepButton
              key={step.text}
              text={step.text}
              label={`${step.verb} ${step.amount} ${unit} (${label})`}
              disabled={minutes === 0}
              onClick={() => onChange(clampDayMinutes(minutes + step.delta * scale))}
            />
          ))}
          <span class="plenta-stepper-value">{`${value}${suffix}`}</span>
          {STEPS.slice(2).map((step) => (
            <StepButton
              key={step.text}
              text={step.text}
              label={`${step.verb} ${step.amount} ${unit} (${label})`}
              disabled={minutes === MAX_DAY_MINUTES}
              onClick={() => onChange(clampDayMinutes(minutes + step.delta * scale))}
            />
          ))}
        </div>
      ))}
    </div>
  );
}

function StepButton({
  text,
  label,
  disabled,
  onClick,
}: {
  text: string;
  label: string;
  disabled: boolean;
  onClick(): void;
}) {
  return (
    <button
      type="button"
      class="plenta-step"
      aria-label={label}
      title={label}
      disabled={disabled}
      onClick={onClick}
    >
      {text}
    </button>
  );
}
