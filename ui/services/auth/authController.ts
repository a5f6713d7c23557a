// The signed-in state of one window: the start-up decision whether the stored
// session is usable, sign-in, sign-up and sign-out, and the reaction to the
// service ending the session.
import { isSessionExpired } from '../apiErrors';
import type { AuthResponse, SignupRequest } from '../apiTypes';
import type { SocialAccount, UserProfile } from '../session';
import type { AuthServices } from './authServices';

export const SESSION_EXPIRED_EVENT = 'auth:session-expired';
/** How long start-up waits for the stored snapshots before showing the first screen without them. */
export const SNAPSHOT_HYDRATE_TIMEOUT_MS = 1500;

export type SessionEndReason = 'signout' | 'deleted' | (string & {});

export interface TokenPair {
  access: string;
  refresh: string;
}

export interface AuthState {
  user: UserProfile | null;
  tokens: TokenPair | null;
  socialAccount: SocialAccount | null;
  isAuthenticated: boolean;
  isInitializing: boolean;
  isLoading: boolean;
  error: string | null;
  sessionEndReason: SessionEndReason;
}

export interface LogoutOptions {
  revokeOnServer?: boolean;
  reason?: SessionEndReason;
}

export interface SignupInput {
  email: string;
  password: string;
  passwordConfirm: string;
  /** Absent when the build has no captcha. */
  captchaToken?: string | null;
  timezone: string;
}

export const initialAuthState: AuthState = {
  user: null,
  tokens: null,
  socialAccount: null,
  isAuthenticated: false,
  isInitializing: true,
  isLoading: false,
  error: null,
  sessionEndReason: 'signout',
};

type Listener = (state: AuthState) => void;

function failureMessage(error: unknown, fallback: string): string {
  if (
    typeof error === 'object' &&
    error !== null &&
    typeof (error as { message?: unknown }).message === 'string'
  ) {
    return (error as { message: string }).message;
  }
  return fallback;
}

export class AuthController {
  private current: AuthState = initialAuthState;
  private readonly listeners = new Set<Listener>();
  private disposed = false;

  constructor(
    private readonly services: AuthServices,
    /** Where the window goes when the service ends the session. */
    private readonly openSignIn: () => void,
  ) {}

  get state(): AuthState {
    return this.current;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private update(changes: Partial<AuthState>): void {
    if (this.disposed) return;
    this.current = { ...this.current, ...changes };
    for (const listener of [...this.listeners]) listener(this.current);
  }

  private signedIn(
    user: UserProfile,
    tokens: TokenPair,
    socialAccount: SocialAccount | null,
  ): Partial<AuthState> {
    return { user, tokens, socialAccount, isAuthenticated: true, isLoading: false, error: null };
  }

  private signedOut(): Partial<AuthState> {
    return { user: null, tokens: null, socialAccount: null, isAuthenticated: false };
  }

  private async hydrate(): Promise<void> {
    // Snapshots only speed up the first screen; the service fills the cache anyway.
    // WebKit now and then never settles an IndexedDB open, so the first screen
    // must not wait on it for ever.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const giveUp = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, SNAPSHOT_HYDRATE_TIMEOUT_MS);
    });
    try {
      await Promise.race([this.services.cache.hydrateFromCache(), giveUp]);
    } catch {
      // As above: a failed snapshot read leaves the cache to the service.
    } finally {
      clearTimeout(timer);
    }
  }

  /** The start-up check; run once when the window's context is created. */
  async initialize(): Promise<void> {
    const { session, api } = this.services;
    try {
      const access = session.getAccessToken();
      const refresh = session.getRefreshToken();
      const user = session.getUser();
      const social = session.getSocialAccount();

      if (access && user && !session.isTokenExpired(access)) {
        this.update(this.signedIn(user, { access, refresh: refresh ?? '' }, social));
        await this.hydrate();
        // The profile refresh can wait for a slow service; the screens need not.
        this.update({ isInitializing: false });
        try {
          const profile = await api.getProfile();
          session.setUser(profile);
          if (this.current.isAuthenticated) this.update({ user: profile });
        } catch (error) {
          // An ended session is already on its way to sign-in.
          if (!isSessionExpired(error)) console.error('Failed to refresh profile:', error);
        }
        return;
      }

      if (access && refresh && user) {
        if (!this.services.networkAvailable()) {
          this.update(this.signedIn(user, { access, refresh }, social));
          await this.hydrate();
          return;
        }
        if (await api.refreshToken()) {
          let profile = user;
          try {
            profile = await api.getProfile();
          } catch (error) {
            console.error('Failed to refresh profile:', error);
          }
          session.setUser(profile);
          const tokens = {
            access: session.getAccessToken() ?? '',
            refresh: session.getRefreshToken() ?? '',
          };
          this.update(this.signedIn(profile, tokens, social));
          await this.hydrate();
          return;
        }
        if (this.services.networkAvailable()) {
          session.clearTokens();
          return;
        }
        // The refresh failed only because the network went away: keep working offline.
        this.update(this.signedIn(user, { access, refresh }, social));
        await this.hydrate();
        return;
      }

      session.clearTokens();
    } catch (error) {
      console.error('Auth initialization error:', error);
      this.update(this.signedOut());
    } finally {
      this.update({ isInitializing: false });
    }
  }

  private async signIn(
    call: () => Promise<AuthResponse>,
    fallback: string,
    withSocial: boolean,
  ): Promise<void> {
    this.update({ isLoading: true, error: null });
    try {
      const response = await call();
      const { session } = this.services;
      session.setTokens(response.tokens.access, response.tokens.refresh);
      session.setUser(response.user);
      const social = withSocial ? (response.social_account ?? null) : this.current.socialAccount;
      if (withSocial) session.setSocialAccount(response.social_account ?? null);
      this.update({
        ...this.signedIn(
          response.user,
          { access: response.tokens.access, refresh: response.tokens.refresh },
          social,
        ),
        isInitializing: false,
      });
    } catch (error) {
      this.update({ isLoading: false, error: failureMessage(error, fallback) });
      throw error;
    }
  }

  login(email: string, password: string): Promise<void> {
    return this.signIn(() => this.services.api.login({ email, password }), 'Login failed', false);
  }

  signup(input: SignupInput): Promise<void> {
    const request: SignupRequest = {
      email: input.email,
      password: input.password,
      password_confirm: input.passwordConfirm,
      timezone: input.timezone,
    };
    if (input.captchaToken) request.turnstile_token = input.captchaToken;
    return this.signIn(() => this.services.api.signup(request), 'Signup failed', false);
  }

  loginWithGoogleCode(code: string, redirectUri: string): Promise<void> {
    return this.signIn(
      () =>
        this.services.api.googleLoginWithCode({
          authorization_code: code,
          redirect_uri: redirectUri,
          timezone: this.services.clientTimeZone(),
        }),
      'Google login failed',
      true,
    );
  }

  loginWithApple(
    identityToken: string,
    firstName?: string | null,
    lastName?: string | null,
  ): Promise<void> {
    return this.signIn(
      () =>
        this.services.api.appleLogin({
          identity_token: identityToken,
          ...(firstName ? { first_name: firstName } : {}),
          ...(lastName ? { last_name: lastName } : {}),
          timezone: this.services.clientTimeZone(),
        }),
      'Apple login failed',
      true,
    );
  }

  loginWithAppleCode(code: string, redirectUri: string, clientId: string): Promise<void> {
    return this.signIn(
      () =>
        this.services.api.appleLoginWithCode({
          authorization_code: code,
          redirect_uri: redirectUri,
          client_id: clientId,
          timezone: this.services.clientTimeZone(),
        }),
      'Apple login failed',
      true,
    );
  }

  async logout(options: LogoutOptions = {}): Promise<void> {
    const { revokeOnServer = true, reason = 'signout' } = options;
    if (revokeOnServer) {
      try {
        await this.services.api.logout();
      } catch (error) {
        console.error('Logout error:', error);
      }
    }
    this.services.session.clearTokens();
    this.services.cache.clearCache();
    this.update({ ...this.signedOut(), isLoading: false, error: null, sessionEndReason: reason });
  }

  clearError(): void {
    this.update({ error: null });
  }

  updateUser(user: UserProfile): void {
    this.services.session.setUser(user);
    this.update({ user });
  }

  /** The service ended the session (the REST client has already cleared the store). */
  handleSessionExpired(): void {
    this.services.cache.clearCache();
    this.update({ ...this.signedOut(), isLoading: false, isInitializing: false });
    this.openSignIn();
  }

  /** Listens for the service ending the session; returns the release operation. */
  listenForSessionExpiry(target: EventTarget = window): () => void {
    const onExpired = () => this.handleSessionExpired();
    target.addEventListener(SESSION_EXPIRED_EVENT, onExpired);
    return () => target.removeEventListener(SESSION_EXPIRED_EVENT, onExpired);
  }

  dispose(): void {
    this.disposed = true;
    this.listeners.clear();
  }
}
