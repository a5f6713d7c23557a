// Records exchanged with the Plenta service, spelled exactly as they travel on the wire.
// Most keys are snake_case; `todayTrackedTime`, the members of a goal and every member
// of a tile are camelCase because the service writes them that way.

/** ISO 8601 instant in UTC with milliseconds and a trailing "Z". */
export type IsoInstant = string;

/** Local calendar day written "yyyy-MM-dd". */
export type CalendarDay = string;

/** "#" followed by six hexadecimal digits, e.g. "#3b82f6". */
export type ColorHex = string;

/**
 * Icon reference: "icon:<registry key>", a flag emoji, any other emoji text,
 * or null / "" for no icon.
 */
export type IconReference = string | null;

export interface Area {
  id: number;
  name: string;
  /** Null when the user chose none; views substitute their own fallback colour. */
  color: ColorHex | null;
}

export interface AreaAssignment {
  area_id: number;
  /** Filled by the service on read; after a local edit, from the cached area list ("" if unknown). */
  area_name: string;
  /** 1 to 100; the assignments of one trackable activity add up to exactly 100. */
  percentage: number;
}

/** Hours, minutes (< 60) and seconds (< 60), all non-negative integers. */
export interface TrackedTime {
  hours: number;
  minutes: number;
  seconds: number;
}

export type GoalType = 'minimum' | 'maximum' | 'exact';

export type GoalPeriodType = 'daily' | 'workday' | 'weekend' | 'weekly' | 'monthly';

export type WeekdayName =
  'monday' | 'tuesday' | 'wednesday' | 'thursday' | 'friday' | 'saturday' | 'sunday';

/**
 * Minutes per day (0 to 1440). An absent key means no goal that day; 0 appears only
 * while the activity form is being edited (day selected, no time yet).
 */
export interface WeeklySchedule {
  type: 'weekly';
  schedule: Partial<Record<WeekdayName, number>>;
}

/** Keys "1" … "31" and "last"; see `WeeklySchedule` for the meaning of absent and 0. */
export interface MonthlySchedule {
  type: 'monthly';
  schedule: Partial<Record<string, number>>;
}

export type CustomSchedule = WeeklySchedule | MonthlySchedule;

export interface Goal {
  goalType: GoalType;
  periodType: GoalPeriodType;
  /** Per day for daily/workday/weekend; for weekly and monthly the sum of the schedule. */
  targetMinutes: number;
  /** Null for daily, workday and weekend goals. */
  customSchedule: CustomSchedule | null;
}

export interface Activity {
  id: number;
  name: string;
  icon: IconReference;
  /** Colours a glyph icon; null for emoji or no icon. Also the timeline colour without areas. */
  icon_color: ColorHex | null;
  parent_id: number | null;
  /** Position among siblings, ascending; absent counts as 0. */
  order?: number;
  /** False for a folder that only groups children. */
  trackable: boolean;
  goal: Goal | null;
  assignments: AreaAssignment[];
  /** Today's finished time as the service computed it; the running part is added locally. */
  todayTrackedTime?: TrackedTime;
  created_at: IsoInstant;
  updated_at: IsoInstant;
}

export interface TimeEntry {
  /** Service id; -1 for an optimistic or offline running entry, -(ms) for an unconfirmed split half. */
  id: number;
  activity_id: number;
  /** Copies of the activity kept on the entry, so views need not consult the activity list. */
  activity_name: string;
  activity_icon: IconReference;
  activity_icon_color: ColorHex | null;
  start_time: IsoInstant;
  /** Null while running. */
  end_time: IsoInstant | null;
  /** Minutes; read only for an entry with neither `end_time` nor `is_active`. */
  duration: number | null;
  is_active: boolean;
  /** For an entry begun on an earlier day: the instant it starts counting toward the day asked for. */
  today_start_time?: IsoInstant | null;
  created_at: IsoInstant;
  updated_at: IsoInstant;
}

/** The running entry (`is_active` true, `end_time` null), or null when nothing runs. */
export type TrackingState = TimeEntry | null;

/** Place of one activity on the canonical twelve-column tile grid. */
export interface Tile {
  activityId: number;
  /** 0 to 11. */
  col: number;
  row: number;
}

/** Activity ids, best first, as the service ranks them. */
export type SuggestionList = number[];

export type RecentActivitiesResponse = SuggestionList;
export type AroundNowResponse = SuggestionList;
export type NextActivitiesResponse = SuggestionList;

/** "check" is refused while the subtree has entries; "soft" keeps the history; "hard" deletes it. */
export type ActivityDeleteMode = 'check' | 'soft' | 'hard';

/** Field errors of a check-mode delete that the service refused because entries exist. */
export interface ActivityDeleteRefusal {
  time_entry_count: number;
  tracked_seconds: number;
}

export interface ReorderAreaRequest {
  area_id: number;
  /** Target index in the list. */
  new_order: number;
}

export interface ReorderAreasResult {
  areas: Area[];
  rebalanced: boolean;
}

export interface ReorderActivityRequest {
  activity_id: number;
  new_parent_id: number | null;
  /** Index among the new siblings. */
  new_order: number;
}

export interface ReorderActivitiesResult {
  activities: Activity[];
  rebalanced: boolean;
}

export interface AreaRequest {
  name: string;
  color: ColorHex | null;
}

export type AreaUpdateRequest = Partial<AreaRequest>;

export interface AssignmentRequest {
  area_id: number;
  percentage: number;
}

export interface ActivityRequest {
  name: string;
  icon: IconReference;
  icon_color: ColorHex | null;
  parent_id: number | null;
  trackable: boolean;
  assignments: AssignmentRequest[];
  goal: Goal | null;
}

/** Only the changed members are sent. */
export type ActivityUpdateRequest = Partial<ActivityRequest>;

export interface TrackingRequest {
  activity_id: number;
}

export interface SwitchTrackingResponse {
  new_entry: TimeEntry;
}

export interface TilePositionsRequest {
  positions: Tile[];
}

export type GoalStatus = 'success' | 'warning' | 'danger';

export interface GoalProgress {
  /** Progress capped at 100, for drawing the bar. */
  fillPercent: number;
  /** Uncapped progress. */
  progressPercent: number;
  status: GoalStatus;
  /** False when the goal sets no target for the day (drawn as a neutral bar). */
  applies: boolean;
}
