// The one way the interface talks to the service over HTTP: base URL, headers,
// time-out, bearer authentication with one shared refresh, error wording and
// the end of an expired session.
import type {
  Activity,
  ActivityDeleteMode,
  ActivityRequest,
  ActivityUpdateRequest,
  Area,
  AreaRequest,
  AreaUpdateRequest,
  CalendarDay,
  ReorderActivitiesResult,
  ReorderAreasResult,
  SuggestionList,
  SwitchTrackingResponse,
  Tile,
  TimeEntry,
  TrackingState,
} from '../tracking/records';
import type {
  HistoryQuery,
  HistoryResult,
  PeriodActivity,
  StatisticsQuery,
  StatisticsResult,
} from '../stats/records';
import {
  InvalidResponseError,
  RequestTimeoutError,
  ServiceError,
  SessionExpiredError,
  selectErrorMessage,
} from './apiErrors';
import type {
  AdjustBoundaryRequest,
  AppleCodeLoginRequest,
  AppleIdentityLoginRequest,
  AuthResponse,
  ChangePasswordRequest,
  CreateManualEntryRequest,
  CreateManualEntryResponse,
  GoogleCodeLoginRequest,
  LoginRequest,
  PasswordChangeResponse,
  ProfileResponse,
  ProfileUpdate,
  RefreshResponse,
  ReplaceActivityRequest,
  ReplaceActivityResponse,
  ResetPasswordRequest,
  SetPasswordRequest,
  SignupRequest,
  SplitEntryRequest,
  SplitEntryResponse,
  SyncOfflineRequest,
  SyncOfflineResponse,
  VerifyEmailResponse,
} from './apiTypes';
import {
  APP_VERSION,
  getBaseURL,
  getClientTimeZone,
  getPlatformKind,
  webSocketURLFor,
  type PlatformKind,
} from './config';
import type { SessionStore } from './session';
import { LocalKeys } from './storageKeys';
import { readLocal } from './storage';

/** From the start of a request to the arrival of its response headers. */
export const REQUEST_TIMEOUT_MS = 10_000;
/** Pause between ending a session and opening the sign-in page. */
export const SESSION_EXPIRED_REDIRECT_DELAY_MS = 100;
export const SESSION_EXPIRED_EVENT = 'auth:session-expired';
export const SIGN_IN_PATH = '/signin';

export type HttpMethod = 'GET' | 'POST' | 'PATCH' | 'PUT' | 'DELETE';

export interface RequestOptions {
  method?: HttpMethod;
  body?: unknown;
}

/** What the client tells the connectivity monitor, and asks it. */
export interface ServiceReachability {
  markServiceReachable(reachable: boolean): void;
  isForcedOffline(): boolean;
}

export interface ApiClientOptions {
  session: SessionStore;
  connectivity?: ServiceReachability;
  fetch?: typeof fetch;
  baseURL?: () => string;
  platformKind?: () => PlatformKind;
  /** Where the window goes after its session ended; defaults to replacing the page with /signin. */
  openSignIn?: () => void;
  currentPath?: () => string;
  /** Receives the "auth:session-expired" event; defaults to the window. */
  events?: EventTarget;
  requestTimeoutMs?: number;
}

function queryString(params: [string, string | number | undefined | null][]): string {
  const parts = params
    .filter((pair): pair is [string, string | number] => pair[1] !== undefined && pair[1] !== null)
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

function parseJsonOrUndefined(text: string): unknown {
  if (!text.trim()) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export class ApiClient {
  private readonly session: SessionStore;
  private readonly connectivity: ServiceReachability | undefined;
  private readonly fetchImpl: typeof fetch;
  private readonly baseURL: () => string;
  private readonly platformKind: () => PlatformKind;
  private readonly openSignIn: () => void;
  private readonly currentPath: () => string;
  private readonly events: EventTarget | undefined;
  private readonly requestTimeoutMs: number;

  private refreshPromise: Promise<boolean> | null = null;
  private sessionExpired = false;
  private redirectTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(options: ApiClientOptions) {
    this.session = options.session;
    this.connectivity = options.connectivity;
    this.fetchImpl = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.baseURL = options.baseURL ?? getBaseURL;
    this.platformKind = options.platformKind ?? getPlatformKind;
    this.openSignIn = options.openSignIn ?? (() => window.location.replace(SIGN_IN_PATH));
    this.currentPath = options.currentPath ?? (() => window.location.pathname);
    this.events = options.events ?? (typeof window !== 'undefined' ? window : undefined);
    this.requestTimeoutMs = options.requestTimeoutMs ?? REQUEST_TIMEOUT_MS;
  }

  getBaseURL(): string {
    return this.baseURL();
  }

  getWebSocketURL(): string {
    return webSocketURLFor(this.baseURL());
  }

  /** True once this window has ended the session, until a sign-in succeeds in it. */
  get isSessionEnded(): boolean {
    return this.sessionExpired;
  }

  dispose(): void {
    if (this.redirectTimer !== null) clearTimeout(this.redirectTimer);
    this.redirectTimer = null;
  }

  private markReachable(reachable: boolean): void {
    this.connectivity?.markServiceReachable(reachable);
  }

  private isForcedOffline(): boolean {
    if (this.connectivity) return this.connectivity.isForcedOffline();
    return readLocal(LocalKeys.devForceOffline) === 'true';
  }

  /**
   * Sends one request. Resolves with the parsed body, null for an empty body,
   * or undefined for 204 and 205.
   */
  async request<T>(path: string, options: RequestOptions = {}, attempt = 0): Promise<T> {
    const token = this.session.getAccessToken();
    if (this.sessionExpired && token) throw new SessionExpiredError();
    if (this.isForcedOffline()) {
      this.markReachable(false);
      // The same kind of error as a failed connection, so callers treat it alike.
      throw new TypeError(`Forced offline (developer settings): ${path}`);
    }

    const headers: Record<string, string> = {
      'Content-Type': 'application/json',
      'X-Client-Type': this.platformKind(),
      'X-Client-Version': APP_VERSION,
    };
    if (token) headers.Authorization = `Bearer ${token}`;

    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, this.requestTimeoutMs);

    let response: Response;
    try {
      response = await this.fetchImpl(this.baseURL() + path, {
        method: options.method ?? 'GET',
        headers,
        body: options.body === undefined ? undefined : JSON.stringify(options.body),
        cache: 'no-store',
        credentials: 'omit',
        signal: controller.signal,
      });
    } catch (err) {
      this.markReachable(false);
      if (timedOut) throw new RequestTimeoutError(`Request timeout: ${path}`);
      throw err;
    } finally {
      clearTimeout(timer);
    }
    this.markReachable(true);

    if (response.status === 401 && token) {
      if (attempt > 0) {
        this.handleSessionExpired();
        throw new SessionExpiredError();
      }
      if (await this.refreshToken()) return this.request<T>(path, options, attempt + 1);
      this.handleSessionExpired();
      throw new SessionExpiredError();
    }

    if (response.status < 200 || response.status > 299) {
      const body = parseJsonOrUndefined(await response.text());
      const fieldErrors =
        body !== null && typeof body === 'object' ? (body as Record<string, unknown>) : undefined;
      throw new ServiceError(
        selectErrorMessage(body, response.statusText),
        response.status,
        fieldErrors,
      );
    }

    if (response.status === 204 || response.status === 205) return undefined as T;
    const text = await response.text();
    if (!text.trim()) return null as T;
    try {
      return JSON.parse(text) as T;
    } catch {
      console.error('Failed to parse JSON response:', text);
      throw new InvalidResponseError('Invalid JSON response from server');
    }
  }

  /** The shared token refresh: every concurrent caller waits for the same one. */
  refreshToken(): Promise<boolean> {
    if (this.refreshPromise) return this.refreshPromise;
    const refresh = this.session.getRefreshToken();
    if (!refresh) return Promise.resolve(false);
    this.refreshPromise = this.sendRefresh(refresh).finally(() => {
      this.refreshPromise = null;
    });
    return this.refreshPromise;
  }

  private async sendRefresh(refresh: string): Promise<boolean> {
    try {
      const response = await this.fetchImpl(`${this.baseURL()}token/refresh/`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ refresh }),
        cache: 'no-store',
        credentials: 'omit',
      });
      if (!response.ok) return false;
      const body = JSON.parse(await response.text()) as Partial<RefreshResponse> | null;
      if (!body || typeof body.access !== 'string' || !body.access) {
        throw new Error('refresh answer carries no access token');
      }
      this.session.setTokens(
        body.access,
        typeof body.refresh === 'string' && body.refresh ? body.refresh : refresh,
      );
      return true;
    } catch (err) {
      console.error('Token refresh error:', err instanceof Error ? err.message : err);
      return false;
    }
  }

  /** Ends the session once per window: clears it, announces it, opens sign-in. */
  handleSessionExpired(): void {
    if (this.sessionExpired) return;
    this.sessionExpired = true;
    this.session.clearTokens();
    this.events?.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
    if (this.redirectTimer !== null) clearTimeout(this.redirectTimer);
    this.redirectTimer = setTimeout(() => {
      this.redirectTimer = null;
      let path = '';
      try {
        path = this.currentPath();
      } catch {
        path = '';
      }
      if (!path.includes(SIGN_IN_PATH)) this.openSignIn();
    }, SESSION_EXPIRED_REDIRECT_DELAY_MS);
  }

  private adoptSession<T>(result: T): T {
    this.sessionExpired = false;
    return result;
  }

  /** Stores a new token pair when a password change issued one, so the session continues. */
  private adoptNewSession(response: PasswordChangeResponse | null | undefined): void {
    const tokens = response?.tokens;
    if (tokens && typeof tokens.access === 'string' && typeof tokens.refresh === 'string') {
      this.session.setTokens(tokens.access, tokens.refresh);
    }
  }

  // Account and session

  async login(body: LoginRequest): Promise<AuthResponse> {
    return this.adoptSession(
      await this.request<AuthResponse>('auth/login/', { method: 'POST', body }),
    );
  }

  async signup(body: SignupRequest): Promise<AuthResponse> {
    const { turnstile_token, timezone, ...rest } = body;
    return this.adoptSession(
      await this.request<AuthResponse>('auth/signup/', {
        method: 'POST',
        body: {
          ...rest,
          ...(turnstile_token ? { turnstile_token } : {}),
          timezone: timezone ?? getClientTimeZone(),
          registration_source: this.platformKind(),
        },
      }),
    );
  }

  async googleLoginWithCode(body: GoogleCodeLoginRequest): Promise<AuthResponse> {
    return this.adoptSession(
      await this.request<AuthResponse>('auth/google/', {
        method: 'POST',
        body: {
          ...body,
          timezone: body.timezone ?? getClientTimeZone(),
          registration_source: this.platformKind(),
        },
      }),
    );
  }

  async appleLoginWithCode(body: AppleCodeLoginRequest): Promise<AuthResponse> {
    return this.adoptSession(
      await this.request<AuthResponse>('auth/apple/', {
        method: 'POST',
        body: {
          ...body,
          timezone: body.timezone ?? getClientTimeZone(),
          registration_source: this.platformKind(),
        },
      }),
    );
  }

  async appleLogin(body: AppleIdentityLoginRequest): Promise<AuthResponse> {
    const { first_name, last_name, timezone, identity_token } = body;
    return this.adoptSession(
      await this.request<AuthResponse>('auth/apple/', {
        method: 'POST',
        body: {
          identity_token,
          ...(first_name ? { first_name } : {}),
          ...(last_name ? { last_name } : {}),
          timezone: timezone ?? getClientTimeZone(),
          registration_source: this.platformKind(),
        },
      }),
    );
  }

  getProfile(): Promise<ProfileResponse> {
    return this.request<ProfileResponse>('auth/profile/');
  }

  updateProfile(changes: ProfileUpdate): Promise<ProfileResponse> {
    return this.request<ProfileResponse>('auth/profile/', { method: 'PATCH', body: changes });
  }

  /** Signs out on the service when it can; the local session is cleared in every case. */
  async logout(): Promise<void> {
    const refresh = this.session.getRefreshToken();
    try {
      await this.request<unknown>('auth/logout/', {
        method: 'POST',
        body: refresh ? { refresh } : {},
      });
    } catch {
      // The local sign-out must not depend on the service.
    } finally {
      this.session.clearTokens();
    }
  }

  verifyEmail(token: string): Promise<VerifyEmailResponse> {
    return this.request<VerifyEmailResponse>('auth/verify-email/', {
      method: 'POST',
      body: { token },
    });
  }

  async resendVerificationEmail(email: string): Promise<void> {
    await this.request<unknown>('auth/resend-verification/', { method: 'POST', body: { email } });
  }

  async forgotPassword(email: string): Promise<void> {
    await this.request<unknown>('auth/forgot-password/', { method: 'POST', body: { email } });
  }

  async resetPassword(body: ResetPasswordRequest): Promise<void> {
    await this.request<unknown>('auth/reset-password/', { method: 'POST', body });
  }

  async changePassword(body: ChangePasswordRequest): Promise<PasswordChangeResponse> {
    const response = await this.request<PasswordChangeResponse>('auth/change-password/', {
      method: 'POST',
      body: { ...body, refresh: this.session.getRefreshToken() },
    });
    this.adoptNewSession(response);
    return response;
  }

  async setPassword(body: SetPasswordRequest): Promise<PasswordChangeResponse> {
    const response = await this.request<PasswordChangeResponse>('auth/change-password/', {
      method: 'POST',
      body: { ...body, refresh: this.session.getRefreshToken() },
    });
    this.adoptNewSession(response);
    return response;
  }

  async clearAllData(): Promise<void> {
    await this.request<unknown>('auth/clear-all-data/', {
      method: 'POST',
      body: { confirmation: 'delete' },
    });
  }

  async deleteAccount(): Promise<void> {
    await this.request<unknown>('auth/delete-account/', {
      method: 'POST',
      body: { confirmation: 'delete' },
    });
  }

  // Areas and activities

  listAreas(): Promise<Area[]> {
    return this.request<Area[]>('areas/');
  }

  createArea(body: AreaRequest): Promise<Area> {
    return this.request<Area>('areas/', { method: 'POST', body });
  }

  updateArea(id: number, changes: AreaUpdateRequest): Promise<Area> {
    return this.request<Area>(`areas/${id}/`, { method: 'PATCH', body: changes });
  }

  async deleteArea(id: number): Promise<void> {
    await this.request<unknown>(`areas/${id}/`, { method: 'DELETE' });
  }

  reorderArea(areaId: number, newOrder: number): Promise<ReorderAreasResult> {
    return this.request<ReorderAreasResult>('areas/reorder/', {
      method: 'POST',
      body: { area_id: areaId, new_order: newOrder },
    });
  }

  listActivities(): Promise<Activity[]> {
    return this.request<Activity[]>('activities/');
  }

  createActivity(body: ActivityRequest): Promise<Activity> {
    return this.request<Activity>('activities/', { method: 'POST', body });
  }

  updateActivity(id: number, changes: ActivityUpdateRequest): Promise<Activity> {
    return this.request<Activity>(`activities/${id}/`, { method: 'PATCH', body: changes });
  }

  /** "check" is refused with `time_entry_count` while the subtree has entries. */
  async deleteActivity(id: number, mode: ActivityDeleteMode = 'check'): Promise<void> {
    const suffix = mode === 'soft' ? '&keep_entries=true' : mode === 'hard' ? '&force=true' : '';
    await this.request<unknown>(`activities/${id}/?cascade=true${suffix}`, { method: 'DELETE' });
  }

  reorderActivity(
    activityId: number,
    newParentId: number | null,
    newOrder: number,
  ): Promise<ReorderActivitiesResult> {
    return this.request<ReorderActivitiesResult>('activities/reorder/', {
      method: 'POST',
      body: { activity_id: activityId, new_parent_id: newParentId, new_order: newOrder },
    });
  }

  getActivitiesByDate(date: CalendarDay): Promise<PeriodActivity[]> {
    return this.request<PeriodActivity[]>(`activities/by-date/${queryString([['date', date]])}`);
  }

  getActivitiesByWeek(date: CalendarDay, weekStartDay?: number | null): Promise<PeriodActivity[]> {
    return this.request<PeriodActivity[]>(
      `activities/by-week/${queryString([
        ['date', date],
        ['week_start_day', weekStartDay],
      ])}`,
    );
  }

  getActivitiesByMonth(date: CalendarDay): Promise<PeriodActivity[]> {
    return this.request<PeriodActivity[]>(`activities/by-month/${queryString([['date', date]])}`);
  }

  // Time tracking

  startTracking(activityId: number): Promise<TimeEntry> {
    return this.request<TimeEntry>('time-tracking/start/', {
      method: 'POST',
      body: { activity_id: activityId },
    });
  }

  async stopTracking(): Promise<void> {
    await this.request<unknown>('time-tracking/stop/', { method: 'POST' });
  }

  switchTracking(activityId: number): Promise<SwitchTrackingResponse> {
    return this.request<SwitchTrackingResponse>('time-tracking/switch/', {
      method: 'POST',
      body: { activity_id: activityId },
    });
  }

  async getCurrentTracking(): Promise<TrackingState> {
    return (await this.request<TrackingState | undefined>('time-tracking/current/')) ?? null;
  }

  getTimeEntriesByDate(date: CalendarDay): Promise<TimeEntry[]> {
    return this.request<TimeEntry[]>(
      `time-tracking/entries/by-date/${queryString([['date', date]])}`,
    );
  }

  getRecentActivityIds(): Promise<SuggestionList> {
    return this.request<SuggestionList>('time-tracking/recent-activities/');
  }

  getNextActivityIds(afterActivityId: number): Promise<SuggestionList> {
    return this.request<SuggestionList>(
      `time-tracking/next-activities/${queryString([['after', afterActivityId]])}`,
    );
  }

  getAroundNowActivityIds(): Promise<SuggestionList> {
    return this.request<SuggestionList>('time-tracking/around-now/');
  }

  async deleteTimeEntry(id: number): Promise<void> {
    await this.request<unknown>(`time-tracking/entries/${id}/`, { method: 'DELETE' });
  }

  async adjustBoundary(body: AdjustBoundaryRequest): Promise<void> {
    await this.request<unknown>('time-tracking/adjust-boundary/', { method: 'POST', body });
  }

  replaceActivity(body: ReplaceActivityRequest): Promise<ReplaceActivityResponse> {
    return this.request<ReplaceActivityResponse>('time-tracking/replace-activity/', {
      method: 'POST',
      body,
    });
  }

  splitEntry(body: SplitEntryRequest): Promise<SplitEntryResponse> {
    return this.request<SplitEntryResponse>('time-tracking/split-entry/', {
      method: 'POST',
      body,
    });
  }

  createManualEntry(body: CreateManualEntryRequest): Promise<CreateManualEntryResponse> {
    return this.request<CreateManualEntryResponse>('time-tracking/create-entry/', {
      method: 'POST',
      body,
    });
  }

  syncOffline(body: SyncOfflineRequest): Promise<SyncOfflineResponse> {
    return this.request<SyncOfflineResponse>('time-tracking/sync-offline/', {
      method: 'POST',
      body,
    });
  }

  // Statistics and tiles

  getStatistics(query: StatisticsQuery): Promise<StatisticsResult> {
    const custom = query.period_type === 'custom';
    return this.request<StatisticsResult>(
      `statistics/${queryString([
        ['group_by', query.group_by],
        ['period_type', query.period_type],
        ...(custom
          ? ([
              ['start_date', query.start_date || undefined],
              ['end_date', query.end_date || undefined],
            ] as [string, string | undefined][])
          : ([['date', query.date || undefined]] as [string, string | undefined][])),
        ['week_start_day', query.week_start_day],
        ['percentage_base', query.percentage_base || undefined],
      ])}`,
    );
  }

  getStatisticsHistory(query: HistoryQuery): Promise<HistoryResult> {
    return this.request<HistoryResult>(
      `statistics/history/${queryString([
        ['item_type', query.item_type],
        ['item_id', query.item_id],
        ['period_type', query.period_type],
        ['count', query.count ? query.count : undefined],
        ['offset', query.offset !== undefined && query.offset > 0 ? query.offset : undefined],
        ['week_start_day', query.week_start_day],
      ])}`,
    );
  }

  getTilePositions(): Promise<Tile[]> {
    return this.request<Tile[]>('tile-positions/');
  }

  saveTilePositions(positions: Tile[]): Promise<Tile[]> {
    return this.request<Tile[]>('tile-positions/save/', {
      method: 'POST',
      body: { positions },
    });
  }
}
