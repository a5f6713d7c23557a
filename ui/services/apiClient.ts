// The one way the interface talks to the service over HTTP: one typed
// operation per endpoint, on top of the shared request pipeline.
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
import { ApiPipeline } from './apiPipeline';
import { getClientTimeZone } from './config';

export {
  ApiPipeline,
  REQUEST_TIMEOUT_MS,
  SESSION_EXPIRED_EVENT,
  SESSION_EXPIRED_REDIRECT_DELAY_MS,
  SIGN_IN_PATH,
  type ApiClientOptions,
  type HttpMethod,
  type RequestOptions,
  type ServiceReachability,
} from './apiPipeline';

function queryString(params: [string, string | number | undefined | null][]): string {
  const parts = params
    .filter((pair): pair is [string, string | number] => pair[1] !== undefined && pair[1] !== null)
    .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

export class ApiClient extends ApiPipeline {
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
