// Statistics and history records as the service writes them.
import type { Activity, CalendarDay, ColorHex, GoalType, IconReference } from '../tracking/records';

export type PeriodType = 'day' | 'week' | 'month' | 'quarter' | 'year' | 'custom';

export type StatisticsGroupBy = 'activity' | 'area';

/** How area shares are computed: over assigned time only, or over all tracked time. */
export type PercentageBase = 'assigned_only' | 'all_time';

export interface StatisticsItem {
  /** Activity or area id; null for time that belongs to no area when grouping by area. */
  id: number | null;
  name: string;
  minutes: number;
  /** Computed by the service. */
  percentage: number;
  color: ColorHex;
  /** With two or more colours the row is painted as a gradient of them. */
  gradient_colors?: ColorHex[];
  icon?: IconReference;
  icon_color?: ColorHex | null;
}

export interface StatisticsResult {
  /** The range the service used; both days included. */
  period: { start: CalendarDay; end: CalendarDay };
  total_minutes: number;
  /** In the order the service gives. */
  items: StatisticsItem[];
}

/** Query of GET "statistics/", values as sent. */
export interface StatisticsQuery {
  group_by: StatisticsGroupBy;
  period_type: PeriodType;
  date?: CalendarDay;
  start_date?: CalendarDay;
  end_date?: CalendarDay;
  week_start_day?: number;
  percentage_base?: PercentageBase;
}

/** One activity of "activities/by-date/", "by-week/" or "by-month/", with that period's goal. */
export interface PeriodActivity extends Pick<
  Activity,
  'id' | 'name' | 'icon' | 'icon_color' | 'parent_id'
> {
  assignments: { area_id: number; percentage: number; area_name?: string }[];
  dailyGoalMinutes?: number | null;
  weeklyGoalMinutes?: number | null;
  monthlyGoalMinutes?: number | null;
}

export interface HistoryItem {
  name: string;
  icon: IconReference;
  icon_color: ColorHex | null;
  color: ColorHex | null;
  gradient_colors?: ColorHex[];
}

export interface HistoryPoint {
  /** Axis label as the service writes it. */
  period_label: string;
  start_date: CalendarDay;
  end_date: CalendarDay;
  minutes: number;
  /** Null when the item has no goal for that period. */
  goal_minutes: number | null;
}

export interface HistoryResult {
  item: HistoryItem;
  goal_type: GoalType | null;
  /** Oldest first. */
  data_points: HistoryPoint[];
}

export type HistoryPeriodType = 'day' | 'week' | 'month';

/** Query of GET "statistics/history/", values as sent. */
export interface HistoryQuery {
  item_type: 'activity' | 'area';
  item_id: number;
  period_type: HistoryPeriodType;
  count?: number;
  offset?: number;
  week_start_day?: number;
}
