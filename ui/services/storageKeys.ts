// Every key the interface keeps in local storage, session storage and the
// offline database. No other module spells a key: import it from here, so two
// features can never collide on one name.

/** Local storage: persists across restarts, shared by every window of the program. */
export const LocalKeys = {
  accessToken: 'access_token',
  refreshToken: 'refresh_token',
  userData: 'user_data',
  socialAccount: 'social_account',
  devMode: 'qz_dev_mode',
  devApiUrl: 'qz_dev_api_url',
  devForceOffline: 'qz_dev_force_offline',
  resendVerificationCooldown: 'resend_verification_cooldown',
  pomodoroState: 'pomodoro_state',
  pomodoroKeepScreenOn: 'pomodoro_keep_screen_on',
  activitiesTimePeriod: 'activities-time-period',
  activitiesViewMode: 'activities-view-mode',
  activitiesViewScrollPositions: 'activities-view-scroll-positions',
  activitiesTreeCollapsedNodes: 'activities-tree-collapsed-nodes',
  activitiesSettingsCollapsedNodes: 'activities-settings-collapsed-nodes',
  weeklyGroupMode: 'weekly-group-mode',
  monthlyGroupMode: 'monthly-group-mode',
  yearlyGroupMode: 'yearly-group-mode',
  historyViewMode: 'history-view-mode',
  statisticsActivityViewMode: 'statistics-activity-view-mode',
  statisticsAreaPercentageBase: 'statistics-area-percentage-base',
  statisticsHistoryHideLeadingEmpty: 'statistics-history-hide-leading-empty',
  statisticsHistoryHideCurrentPeriod: 'statistics-history-hide-current-period',
  reducedAnimations: 'reduced-animations',
  theme: 'theme',
  closeToTrayEnabled: 'close-to-tray-enabled',
  floatingPanelEnabled: 'floating-panel-enabled',
  floatingPanelPosition: 'floating-panel-position',
  /** Pre-per-user spelling of the nudge counter; removed when a per-user count is written. */
  pomodoroNudgeTrackingCountLegacy: 'pomodoroNudge.trackingCount',
} as const;

export type LocalKey = (typeof LocalKeys)[keyof typeof LocalKeys];

/** The per-user pomodoro nudge counter: the legacy key, a dot, and the user id. */
export function pomodoroNudgeTrackingCountKey(userId: number | string): string {
  return `${LocalKeys.pomodoroNudgeTrackingCountLegacy}.${userId}`;
}

/** Session storage: lasts for one window's session. */
export const SessionKeys = {
  timezoneMismatchDismissed: 'timezone_mismatch_dismissed',
} as const;

export type SessionKey = (typeof SessionKeys)[keyof typeof SessionKeys];

/** The offline database, its object stores and the keys of its `meta` store. */
export const OfflineDb = {
  name: 'qz-offline',
  version: 1,
  stores: {
    segments: 'segments',
    meta: 'meta',
  },
  segmentIndexes: {
    status: 'status',
    startTime: 'start_time',
  },
} as const;

export const MetaKeys = {
  offlineSince: 'offlineSince',
  activeSegment: 'activeSegment',
  refActivities: 'ref:activities',
  refAreas: 'ref:areas',
  refTiles: 'ref:tiles',
} as const;

export type MetaKey = (typeof MetaKeys)[keyof typeof MetaKeys];
