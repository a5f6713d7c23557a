// Request and response records of the service's REST endpoints, spelled as on
// the wire. The tracking and statistics records live with their domains.
import type { IsoInstant, CalendarDay, TimeEntry } from '../tracking/records';
import type { SocialAccount, UserProfile } from './session';

export interface TokenPair {
  access: string;
  refresh: string;
}

/** The answer of every sign-in and sign-up. */
export interface AuthResponse {
  tokens: TokenPair;
  user: UserProfile;
  /** Only from Google and Apple sign-in. */
  social_account?: SocialAccount | null;
}

export interface LoginRequest {
  email: string;
  password: string;
}

export interface SignupRequest {
  email: string;
  password: string;
  password_confirm: string;
  /** Omitted when the captcha gave none. */
  turnstile_token?: string | null;
  /** Defaults to the client time zone. */
  timezone?: string;
}

export interface GoogleCodeLoginRequest {
  authorization_code: string;
  redirect_uri: string;
  timezone?: string;
}

export interface AppleCodeLoginRequest {
  authorization_code: string;
  redirect_uri: string;
  client_id: string;
  timezone?: string;
}

export interface AppleIdentityLoginRequest {
  identity_token: string;
  /** Omitted when the provider gives none. */
  first_name?: string | null;
  last_name?: string | null;
  timezone?: string;
}

export interface RefreshResponse {
  access: string;
  refresh?: string;
}

export interface ProfileResponse {
  user: UserProfile;
}

/** The profile members a client may change; one pomodoro setting at a time. */
export type ProfileUpdate = Partial<
  Pick<
    UserProfile,
    | 'timezone'
    | 'use_areas'
    | 'pomodoro_nudge_dismissed'
    | 'pomodoro_enabled'
    | 'pomodoro_focus_duration'
    | 'pomodoro_short_break_duration'
    | 'pomodoro_long_break_duration'
    | 'pomodoro_sessions_before_long_break'
    | 'pomodoro_auto_switch_mode'
    | 'pomodoro_extra_focus_minutes'
    | 'pomodoro_extra_break_minutes'
    | 'pomodoro_prompt_activity_switch'
    | 'pomodoro_sound_focus_end'
    | 'pomodoro_sound_break_end'
    | 'pomodoro_sound_extra_time'
  >
>;

export interface VerifyEmailResponse {
  message: string;
  user?: UserProfile;
}

export interface ResetPasswordRequest {
  token: string;
  new_password: string;
  new_password_confirm: string;
}

export interface ChangePasswordRequest {
  current_password: string;
  new_password: string;
  new_password_confirm: string;
}

export interface SetPasswordRequest {
  new_password: string;
  new_password_confirm: string;
}

export interface PasswordChangeResponse {
  tokens?: Partial<TokenPair>;
  [member: string]: unknown;
}

export type EntryBoundary = 'start' | 'end';

export interface AdjustBoundaryRequest {
  entry_id: number;
  boundary: EntryBoundary;
  new_time: IsoInstant;
  selected_date: CalendarDay;
}

export interface ReplaceActivityRequest {
  entry_id: number;
  new_activity_id: number;
  selected_date: CalendarDay;
}

export interface ReplaceActivityResponse {
  entry: TimeEntry;
  merged_entry_ids?: number[];
}

export interface SplitEntryRequest {
  entry_id: number;
  split_time: IsoInstant;
  new_activity_id: number;
  selected_date: CalendarDay;
}

export interface SplitEntryResponse {
  first_entry: TimeEntry;
  second_entry: TimeEntry;
  merged_entry_ids?: number[];
}

export interface CreateManualEntryRequest {
  activity_id: number;
  start_time: IsoInstant;
  end_time: IsoInstant;
}

export interface CreateManualEntryResponse {
  entry: TimeEntry;
  merged_entry_ids?: number[];
}

/** A closed interval recorded offline, as uploaded. */
export interface OfflineUploadSegment {
  client_id: string;
  server_id: number | null;
  activity_id: number;
  start_time: IsoInstant;
  end_time: IsoInstant;
}

/** The interval still running when the upload is made. */
export interface OfflineUploadOpenSegment {
  client_id: string;
  server_id: number | null;
  activity_id: number;
  start_time: IsoInstant;
}

export interface SyncOfflineRequest {
  segments: OfflineUploadSegment[];
  open_segment: OfflineUploadOpenSegment | null;
  offline_since: IsoInstant | null;
  offline_until: IsoInstant;
  client_now: IsoInstant;
}

export interface SyncOfflineResponse {
  /** The `client_id`s the service applied; absent counts as none. */
  applied?: string[];
  current_entry: TimeEntry | null;
}

export interface DesktopRelease {
  version: string;
  download_url: string;
}

/** The answer of the update check: the newest release per operating system. */
export type DesktopVersions = Partial<Record<'macos' | 'linux' | 'windows', DesktopRelease>>;
