import { Calendar, Calendar1, CalendarDays, CalendarRange, type IconNode } from 'lucide';
import type { PeriodType } from '../records';
import { PERIOD_LABELS } from '../periods/periods';
import { ChoiceControl, type ChoiceOption } from './ChoiceControl';

export type SelectablePeriodType = Extract<PeriodType, 'day' | 'week' | 'month' | 'year'>;

export const PERIOD_ICONS: Record<PeriodType, IconNode> = {
  day: Calendar1,
  week: CalendarRange,
  month: CalendarDays,
  quarter: CalendarDays,
  year: Calendar,
  custom: CalendarRange,
};

const OPTIONS: readonly ChoiceOption<SelectablePeriodType>[] = (
  ['day', 'week', 'month', 'year'] as const
).map((value) => ({ value, label: PERIOD_LABELS[value], icon: PERIOD_ICONS[value] }));

export interface PeriodSelectorProps {
  value: SelectablePeriodType;
  onChange: (value: SelectablePeriodType) => void;
  narrow?: boolean;
}

/** Day, week, month or year: tabs on wide windows, a round menu button on narrow ones. */
export function PeriodSelector({ value, onChange, narrow }: PeriodSelectorProps) {
  return (
    <ChoiceControl
      options={OPTIONS}
      value={value}
      onChange={onChange}
      narrow={narrow}
      tabListName="Time period"
      buttonName={(label) => `Change time period (current: ${label})`}
      tooltip={(label) => `Period: ${label}`}
    />
  );
}
