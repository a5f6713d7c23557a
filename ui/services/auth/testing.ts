// Small fixtures for the authentication tests: tokens with a chosen expiry and
// a scripted service behind the real session store.
import { vi, type Mock } from 'vitest';
import type { AuthResponse } from '../apiTypes';
import { ServiceError } from '../apiErrors';
import { SessionStore, type UserProfile } from '../session';
import type { AuthApi, AuthServices } from './authServices';

function base64url(text: string): string {
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** An access token that expires `secondsFromNow` from now (negative: already expired). */
export function tokenExpiringIn(secondsFromNow: number): string {
  const exp = Math.floor(Date.now() / 1000) + secondsFromNow;
  return `${base64url('{"alg":"HS256"}')}.${base64url(JSON.stringify({ exp }))}.sig`;
}

export const sampleUser: UserProfile = {
  id: 7,
  email: 'ada@example.com',
  is_email_verified: false,
  has_password: true,
  timezone: 'Europe/Berlin',
};

export function authResponse(user: UserProfile = sampleUser): AuthResponse {
  return { tokens: { access: tokenExpiringIn(3600), refresh: 'refresh-new' }, user };
}

export function refusal(
  status: number,
  body: Record<string, unknown>,
  message: string,
): ServiceError {
  return new ServiceError(message, status, body);
}

export function fakeApi(overrides: Partial<AuthApi> = {}): AuthApi {
  return {
    login: vi.fn(async () => authResponse()),
    signup: vi.fn(async () => authResponse()),
    googleLoginWithCode: vi.fn(async () => ({
      ...authResponse(),
      social_account: { provider: 'google', name: 'Ada' },
    })),
    appleLogin: vi.fn(async () => authResponse()),
    appleLoginWithCode: vi.fn(async () => authResponse()),
    refreshToken: vi.fn(async () => false),
    getProfile: vi.fn(async () => ({ ...sampleUser, is_email_verified: true })),
    logout: vi.fn(async () => undefined),
    verifyEmail: vi.fn(async () => ({ message: 'Email verified successfully' })),
    resendVerificationEmail: vi.fn(async () => undefined),
    forgotPassword: vi.fn(async () => undefined),
    resetPassword: vi.fn(async () => undefined),
    ...overrides,
  };
}

export interface TestServices extends AuthServices {
  api: AuthApi;
  cache: { hydrateFromCache: Mock<() => Promise<void>>; clearCache: Mock<() => void> };
  network: { available: boolean };
}

export function testServices(api: Partial<AuthApi> = {}): TestServices {
  const network = { available: true };
  return {
    api: fakeApi(api),
    session: new SessionStore(),
    cache: { hydrateFromCache: vi.fn(async () => undefined), clearCache: vi.fn() },
    network,
    networkAvailable: () => network.available,
    clientTimeZone: () => 'Europe/Berlin',
  };
}
