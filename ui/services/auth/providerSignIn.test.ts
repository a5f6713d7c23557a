import { afterEach, describe, expect, it, vi } from 'vitest';
import { availableProviders } from './ProviderButtons';
import {
  appleCodeFromCallback,
  desktopAppleSignIn,
  desktopGoogleSignIn,
  OAUTH_CALLBACK_EVENT,
  type ShellCalls,
} from './providerSignIn';

/** A shell that answers commands from a script and delivers events on demand. */
function scriptedShell(
  answers: Record<string, (args?: Record<string, unknown>) => Promise<unknown>>,
) {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const shell: ShellCalls = {
    invoke: async <T>(command: string, args?: Record<string, unknown>) => {
      calls.push([command, args]);
      const answer = answers[command];
      if (!answer) throw `unknown command ${command}`;
      return (await answer(args)) as T;
    },
    listen: async (event, handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    },
  };
  const emit = (event: string, payload: unknown) =>
    listeners.get(event)?.forEach((fn) => fn(payload));
  const listenerCount = (event: string) => listeners.get(event)?.size ?? 0;
  return { shell, calls, emit, listenerCount };
}

afterEach(() => vi.restoreAllMocks());

describe('Google sign-in on the desktop', () => {
  it('opens the authorization request for the loopback port and exchanges the code', async () => {
    const { shell, calls } = scriptedShell({
      start_oauth_server: async () => 21849,
      open_url: async () => null,
      wait_for_oauth_callback: async () => ({
        code: 'c0de',
        redirect_uri: 'http://localhost:21849',
      }),
    });
    const loginWithGoogleCode = vi.fn(async () => undefined);
    expect(await desktopGoogleSignIn({ shell, clientId: 'gid', loginWithGoogleCode })).toBe(true);
    const url = new URL(calls[1]![1]!.url as string);
    expect(Object.fromEntries(url.searchParams)).toEqual({
      client_id: 'gid',
      redirect_uri: 'http://localhost:21849',
      response_type: 'code',
      scope: 'openid email profile',
      prompt: 'select_account',
      access_type: 'offline',
    });
    expect(loginWithGoogleCode).toHaveBeenCalledWith('c0de', 'http://localhost:21849');
  });

  it('writes a refused loopback wait to the console only', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { shell } = scriptedShell({
      start_oauth_server: async () => 21849,
      open_url: async () => null,
      wait_for_oauth_callback: () => Promise.reject('OAuth error: access_denied'),
    });
    const loginWithGoogleCode = vi.fn(async () => undefined);
    expect(await desktopGoogleSignIn({ shell, clientId: 'gid', loginWithGoogleCode })).toBe(false);
    expect(loginWithGoogleCode).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith(
      'Desktop Google Sign-In Error:',
      'OAuth error: access_denied',
    );
  });
});

describe('Apple sign-in on the desktop', () => {
  it.each([
    ['https://plenta.app/?code=abc&state=x', 'abc'],
    [
      'https://plenta.app/callback?error=user_cancelled_authorize',
      new Error('Apple sign-in error: user_cancelled_authorize'),
    ],
    ['https://plenta.app/?state=x', new Error('No authorization code received from Apple')],
    ['not an address', new Error('Failed to parse Apple OAuth callback')],
  ])('the callback %s gives %s', (payload, expected) => {
    if (expected instanceof Error)
      expect(() => appleCodeFromCallback(payload)).toThrow(expected.message);
    else expect(appleCodeFromCallback(payload)).toBe(expected);
  });

  it('opens the sign-in window, takes the code from the callback event and stops listening', async () => {
    const scripted = scriptedShell({
      open_oauth_webview: async () => {
        queueMicrotask(() =>
          scripted.emit(OAUTH_CALLBACK_EVENT, 'https://plenta.app/?code=apple-code'),
        );
        return null;
      },
    });
    const loginWithAppleCode = vi.fn(async () => undefined);
    const ok = await desktopAppleSignIn({
      shell: scripted.shell,
      clientId: 'app.plenta.service',
      siteOrigin: 'https://plenta.app',
      loginWithAppleCode,
    });
    expect(ok).toBe(true);
    const args = scripted.calls[0]![1]!;
    expect(args).toMatchObject({
      redirectPrefix: 'https://plenta.app',
      label: 'apple-auth',
      title: 'Sign in with Apple',
    });
    expect(Object.fromEntries(new URL(args.url as string).searchParams)).toEqual({
      client_id: 'app.plenta.service',
      redirect_uri: 'https://plenta.app',
      response_type: 'code',
      response_mode: 'query',
    });
    expect(loginWithAppleCode).toHaveBeenCalledWith(
      'apple-code',
      'https://plenta.app',
      'app.plenta.service',
    );
    expect(scripted.listenerCount(OAUTH_CALLBACK_EVENT)).toBe(0);
  });

  it.each([
    [
      'the window cannot open',
      () => Promise.reject('bad address'),
      'Failed to open Apple auth window: bad address',
      true,
    ],
    ['the user cancelled', () => Promise.reject('sign-in cancelled'), null, false],
  ])('reports when %s', async (_name, openWindow, reported, shown) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const scripted = scriptedShell({ open_oauth_webview: openWindow });
    const onError = vi.fn();
    const ok = await desktopAppleSignIn({
      shell: scripted.shell,
      clientId: 'id',
      siteOrigin: 'https://plenta.app',
      loginWithAppleCode: vi.fn(),
      onError,
    });
    expect(ok).toBe(false);
    if (shown) expect(onError).toHaveBeenCalledWith(reported);
    else expect(onError).not.toHaveBeenCalled();
    expect(scripted.listenerCount(OAUTH_CALLBACK_EVENT)).toBe(0);
  });
});

describe('provider buttons on offer', () => {
  it.each([
    ['nothing configured', '', '', true, { google: false, apple: false }],
    ['Google in the shell', 'gid', '', true, { google: true, apple: false }],
    [
      'Google in a browser, whose loopback flow needs the shell',
      'gid',
      '',
      false,
      { google: false, apple: false },
    ],
    ['Apple anywhere', '', 'aid', false, { google: false, apple: true }],
  ])('%s', (_name, google, apple, inShell, expected) => {
    expect(availableProviders(google, apple, inShell)).toEqual(expected);
  });
});
