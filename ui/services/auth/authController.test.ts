import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LocalKeys } from '../storageKeys';
import {
  AuthController,
  SESSION_EXPIRED_EVENT,
  SNAPSHOT_HYDRATE_TIMEOUT_MS,
} from './authController';
import { refusal, sampleUser, testServices, tokenExpiringIn, type TestServices } from './testing';

function storeSession(access: string, refresh: string | null = 'refresh-old') {
  localStorage.setItem(LocalKeys.accessToken, access);
  if (refresh !== null) localStorage.setItem(LocalKeys.refreshToken, refresh);
  localStorage.setItem(LocalKeys.userData, JSON.stringify(sampleUser));
}

function controllerWith(services: TestServices) {
  const openSignIn = vi.fn();
  return { controller: new AuthController(services, openSignIn), openSignIn };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('start-up check', () => {
  it('signs in from a valid stored session, hydrates the cache and refreshes the profile', async () => {
    const services = testServices();
    storeSession(tokenExpiringIn(600));
    const { controller } = controllerWith(services);
    await controller.initialize();
    await vi.waitFor(() => expect(controller.state.user?.is_email_verified).toBe(true));
    expect(controller.state).toMatchObject({ isAuthenticated: true, isInitializing: false });
    expect(services.cache.hydrateFromCache).toHaveBeenCalledOnce();
    expect(services.api.refreshToken).not.toHaveBeenCalled();
    expect(JSON.parse(localStorage.getItem(LocalKeys.userData)!).is_email_verified).toBe(true);
  });

  it('shows the first screen when the stored snapshots never arrive', async () => {
    vi.useFakeTimers();
    try {
      const services = testServices();
      services.cache.hydrateFromCache.mockImplementation(() => new Promise<void>(() => undefined));
      storeSession(tokenExpiringIn(600));
      const { controller } = controllerWith(services);
      const started = controller.initialize();
      await vi.advanceTimersByTimeAsync(SNAPSHOT_HYDRATE_TIMEOUT_MS);
      await started;
      expect(controller.state).toMatchObject({ isAuthenticated: true, isLoading: false });
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the stored user when the profile refresh fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const services = testServices({
      getProfile: vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    });
    storeSession(tokenExpiringIn(600));
    const { controller } = controllerWith(services);
    await controller.initialize();
    await vi.waitFor(() =>
      expect(error).toHaveBeenCalledWith('Failed to refresh profile:', expect.any(TypeError)),
    );
    expect(controller.state).toMatchObject({ isAuthenticated: true, user: sampleUser });
  });

  it('signs in from the stored values when the access token expired and there is no network', async () => {
    const services = testServices();
    services.network.available = false;
    const access = tokenExpiringIn(-60);
    storeSession(access);
    const { controller } = controllerWith(services);
    await controller.initialize();
    expect(controller.state).toMatchObject({
      isAuthenticated: true,
      isInitializing: false,
      user: sampleUser,
      tokens: { access, refresh: 'refresh-old' },
    });
    expect(services.cache.hydrateFromCache).toHaveBeenCalledOnce();
    expect(services.api.refreshToken).not.toHaveBeenCalled();
  });

  it('clears the session when the refresh is refused while the network is there', async () => {
    const services = testServices({ refreshToken: vi.fn(async () => false) });
    storeSession(tokenExpiringIn(-60));
    localStorage.setItem(LocalKeys.socialAccount, '{"provider":"google"}');
    const { controller } = controllerWith(services);
    await controller.initialize();
    expect(controller.state).toMatchObject({
      isAuthenticated: false,
      isInitializing: false,
      user: null,
    });
    for (const key of [
      LocalKeys.accessToken,
      LocalKeys.refreshToken,
      LocalKeys.userData,
      LocalKeys.socialAccount,
    ]) {
      expect(localStorage.getItem(key)).toBeNull();
    }
    expect(services.cache.hydrateFromCache).not.toHaveBeenCalled();
  });

  it('stays signed in offline when the network went away during the refresh', async () => {
    const services = testServices({
      refreshToken: vi.fn(async () => {
        services.network.available = false;
        return false;
      }),
    });
    storeSession(tokenExpiringIn(-60));
    const { controller } = controllerWith(services);
    await controller.initialize();
    expect(controller.state.isAuthenticated).toBe(true);
    expect(localStorage.getItem(LocalKeys.accessToken)).not.toBeNull();
  });

  it('takes the new tokens and profile after a successful refresh', async () => {
    const fresh = tokenExpiringIn(600);
    const services = testServices({
      refreshToken: vi.fn(async () => {
        services.session.setTokens(fresh, 'refresh-rotated');
        return true;
      }),
    });
    storeSession(tokenExpiringIn(-60));
    const { controller } = controllerWith(services);
    await controller.initialize();
    expect(controller.state).toMatchObject({
      isAuthenticated: true,
      tokens: { access: fresh, refresh: 'refresh-rotated' },
      user: { is_email_verified: true },
    });
    expect(services.cache.hydrateFromCache).toHaveBeenCalledOnce();
  });

  it.each([
    ['nothing stored', () => undefined],
    ['an expired token without a refresh token', () => storeSession(tokenExpiringIn(-60), null)],
    [
      'a token without a stored user',
      () => localStorage.setItem(LocalKeys.accessToken, tokenExpiringIn(600)),
    ],
  ])('ends signed out with %s and clears what was left', async (_name, arrange) => {
    arrange();
    const { controller } = controllerWith(testServices());
    await controller.initialize();
    expect(controller.state).toMatchObject({ isAuthenticated: false, isInitializing: false });
    expect(localStorage.getItem(LocalKeys.accessToken)).toBeNull();
  });

  it('ends signed out on an unreadable stored user and leaves storage untouched', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const access = tokenExpiringIn(600);
    localStorage.setItem(LocalKeys.accessToken, access);
    localStorage.setItem(LocalKeys.userData, '{not json');
    const { controller } = controllerWith(testServices());
    await controller.initialize();
    expect(controller.state).toMatchObject({ isAuthenticated: false, isInitializing: false });
    expect(error).toHaveBeenCalledWith('Auth initialization error:', expect.any(SyntaxError));
    expect(localStorage.getItem(LocalKeys.accessToken)).toBe(access);
  });
});

describe('sign-in and sign-up', () => {
  it('stores the session of a successful sign-in', async () => {
    const services = testServices();
    const { controller } = controllerWith(services);
    await controller.login('ada@example.com', 'secret');
    expect(services.api.login).toHaveBeenCalledWith({
      email: 'ada@example.com',
      password: 'secret',
    });
    expect(controller.state).toMatchObject({
      isAuthenticated: true,
      isLoading: false,
      error: null,
    });
    expect(localStorage.getItem(LocalKeys.refreshToken)).toBe('refresh-new');
    expect(localStorage.getItem(LocalKeys.socialAccount)).toBeNull();
  });

  it.each([
    [
      'a service refusal',
      refusal(400, { detail: 'Invalid email or password.' }, 'Invalid email or password.'),
      'Invalid email or password.',
    ],
    ['a failure that is not an error object', 'boom', 'Login failed'],
  ])('reports %s and leaves the stored session as it was', async (_name, failure, shown) => {
    const previous = tokenExpiringIn(600);
    localStorage.setItem(LocalKeys.accessToken, previous);
    const services = testServices({ login: vi.fn(async () => Promise.reject(failure)) });
    const { controller } = controllerWith(services);
    await expect(controller.login('ada@example.com', 'wrong')).rejects.toBe(failure);
    expect(controller.state).toMatchObject({
      isLoading: false,
      error: shown,
      isAuthenticated: false,
    });
    expect(localStorage.getItem(LocalKeys.accessToken)).toBe(previous);
  });

  it('sends sign-up without a captcha token when there is none', async () => {
    const services = testServices();
    const { controller } = controllerWith(services);
    await controller.signup({
      email: 'a@b.co',
      password: 'longenough',
      passwordConfirm: 'longenough',
      captchaToken: null,
      timezone: 'Europe/Berlin',
    });
    expect(services.api.signup).toHaveBeenCalledWith({
      email: 'a@b.co',
      password: 'longenough',
      password_confirm: 'longenough',
      timezone: 'Europe/Berlin',
    });
  });

  it('uses "Signup failed" for a failure without a message', async () => {
    const services = testServices({ signup: vi.fn(async () => Promise.reject(42)) });
    const { controller } = controllerWith(services);
    await expect(
      controller.signup({ email: 'a@b.co', password: 'x', passwordConfirm: 'x', timezone: 'UTC' }),
    ).rejects.toBe(42);
    expect(controller.state.error).toBe('Signup failed');
  });

  it('keeps the provider account of a Google sign-in', async () => {
    const services = testServices();
    const { controller } = controllerWith(services);
    await controller.loginWithGoogleCode('code-1', 'http://localhost:21849');
    expect(services.api.googleLoginWithCode).toHaveBeenCalledWith({
      authorization_code: 'code-1',
      redirect_uri: 'http://localhost:21849',
      timezone: 'Europe/Berlin',
    });
    expect(controller.state.socialAccount).toEqual({ provider: 'google', name: 'Ada' });
    expect(JSON.parse(localStorage.getItem(LocalKeys.socialAccount)!)).toEqual({
      provider: 'google',
      name: 'Ada',
    });
  });
});

describe('sign-out and session expiry', () => {
  it('clears everything even when the service cannot be told, and records the reason', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const services = testServices({
      logout: vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    });
    const { controller } = controllerWith(services);
    await controller.login('ada@example.com', 'secret');
    await controller.logout({ reason: 'deleted' });
    expect(error).toHaveBeenCalledWith('Logout error:', expect.any(TypeError));
    expect(controller.state).toMatchObject({
      isAuthenticated: false,
      user: null,
      sessionEndReason: 'deleted',
    });
    expect(localStorage.getItem(LocalKeys.accessToken)).toBeNull();
    expect(services.cache.clearCache).toHaveBeenCalled();
  });

  it('does not ask the service when told not to revoke', async () => {
    const services = testServices();
    const { controller } = controllerWith(services);
    await controller.logout({ revokeOnServer: false });
    expect(services.api.logout).not.toHaveBeenCalled();
    expect(controller.state.sessionEndReason).toBe('signout');
  });

  it('reacts to the service ending the session: cache emptied, signed out, sign-in opened', async () => {
    const services = testServices();
    const { controller, openSignIn } = controllerWith(services);
    await controller.login('ada@example.com', 'secret');
    const target = new EventTarget();
    const stop = controller.listenForSessionExpiry(target);
    target.dispatchEvent(new Event(SESSION_EXPIRED_EVENT));
    stop();
    expect(controller.state).toMatchObject({ isAuthenticated: false, isInitializing: false });
    expect(services.cache.clearCache).toHaveBeenCalledOnce();
    expect(openSignIn).toHaveBeenCalledOnce();
  });
});
