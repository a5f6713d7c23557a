// What the authentication context and the account screens need from the rest of
// the client. The window's real services are bound in `defaultAuthServices`;
// tests hand in their own.
import type {
  AppleCodeLoginRequest,
  AppleIdentityLoginRequest,
  AuthResponse,
  GoogleCodeLoginRequest,
  LoginRequest,
  ResetPasswordRequest,
  SignupRequest,
  VerifyEmailResponse,
} from '../apiTypes';
import type { SessionStore, UserProfile } from '../session';

export interface AuthApi {
  login(request: LoginRequest): Promise<AuthResponse>;
  signup(request: SignupRequest): Promise<AuthResponse>;
  googleLoginWithCode(request: GoogleCodeLoginRequest): Promise<AuthResponse>;
  appleLogin(request: AppleIdentityLoginRequest): Promise<AuthResponse>;
  appleLoginWithCode(request: AppleCodeLoginRequest): Promise<AuthResponse>;
  /** The shared token refresh; true when a new access token was stored. */
  refreshToken(): Promise<boolean>;
  getProfile(): Promise<UserProfile>;
  logout(): Promise<void>;
  verifyEmail(token: string): Promise<VerifyEmailResponse>;
  resendVerificationEmail(email: string): Promise<void>;
  forgotPassword(email: string): Promise<void>;
  resetPassword(request: ResetPasswordRequest): Promise<void>;
}

export type AuthSession = Pick<
  SessionStore,
  | 'getAccessToken'
  | 'getRefreshToken'
  | 'getUser'
  | 'getSocialAccount'
  | 'setTokens'
  | 'setUser'
  | 'setSocialAccount'
  | 'clearTokens'
  | 'isTokenExpired'
>;

export interface AuthDataCache {
  hydrateFromCache(): Promise<void> | void;
  clearCache(): void;
}

export interface AuthServices {
  api: AuthApi;
  session: AuthSession;
  cache: AuthDataCache;
  /** The runtime's own network flag (not the service's reachability). */
  networkAvailable(): boolean;
  clientTimeZone(): string;
}
