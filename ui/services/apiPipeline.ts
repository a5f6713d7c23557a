// The request pipeline under every service call: base URL, headers, time-out,
// bearer authentication with one shared refresh, error wording and the end of
// an expired session.
import {
  InvalidResponseError,
  RequestTimeoutError,
  ServiceError,
  SessionExpiredError,
  selectErrorMessage,
} from './apiErrors';
import type { PasswordChangeResponse, RefreshResponse } from './apiTypes';
import {
  APP_VERSION,
  getBaseURL,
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

function parseJsonOrUndefined(text: string): unknown {
  if (!text.trim()) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export class ApiPipeline {
  protected readonly session: SessionStore;
  private readonly connectivity: ServiceReachability | undefined;
  private readonly fetchImpl: typeof fetch;
  private readonly baseURL: () => string;
  protected readonly platformKind: () => PlatformKind;
  private readonly openSignIn: () => void;
  private readonly currentPath: () => string;
  private readonly events: EventTarget | undefined;
  private readonly requestTimeoutMs: number;

  private refreshPromise: Promise<boolean> | null = null;
  protected sessionExpired = false;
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

  protected adoptSession<T>(result: T): T {
    this.sessionExpired = false;
    return result;
  }

  /** Stores a new token pair when a password change issued one, so the session continues. */
  protected adoptNewSession(response: PasswordChangeResponse | null | undefined): void {
    const tokens = response?.tokens;
    if (tokens && typeof tokens.access === 'string' && typeof tokens.refresh === 'string') {
      this.session.setTokens(tokens.access, tokens.refresh);
    }
  }
}
