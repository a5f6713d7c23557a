// Google and Apple sign-in. On the desktop the shell does the browser part:
// Google redirects to the shell's loopback listener, Apple runs in a sign-in
// window of the shell whose redirect the shell reports as an event.

export const GOOGLE_AUTHORIZATION_ENDPOINT = 'https://accounts.google.com/o/oauth2/v2/auth';
export const APPLE_AUTHORIZATION_ENDPOINT = 'https://appleid.apple.com/auth/authorize';
export const APPLE_WEB_SCRIPT_URL =
  'https://appleid.cdn-apple.com/appleauth/static/jsapi/appleid/1/en_US/appleid.auth.js';
export const APPLE_WINDOW_LABEL = 'apple-auth';
export const APPLE_WINDOW_TITLE = 'Sign in with Apple';
export const OAUTH_CALLBACK_EVENT = 'oauth-webview-callback';

export interface OAuthCallbackResult {
  code: string;
  redirect_uri: string;
}

export interface ShellCalls {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export function googleAuthorizationUrl(clientId: string, port: number): string {
  const params = new URLSearchParams({
    client_id: clientId,
    redirect_uri: `http://localhost:${port}`,
    response_type: 'code',
    scope: 'openid email profile',
    prompt: 'select_account',
    access_type: 'offline',
  });
  return `${GOOGLE_AUTHORIZATION_ENDPOINT}?${params.toString()}`;
}

export function appleAuthorizationUrl(clientId: string, redirectUri: string): string {
  const params = new URLSearchParams({
    client_id: clientId,
    redirect_uri: redirectUri,
    response_type: 'code',
    response_mode: 'query',
  });
  return `${APPLE_AUTHORIZATION_ENDPOINT}?${params.toString()}`;
}

/** Shell commands reject with plain strings, other failures are errors. */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  if (
    typeof failure === 'object' &&
    failure !== null &&
    typeof (failure as { message?: unknown }).message === 'string'
  ) {
    return (failure as { message: string }).message;
  }
  return String(failure);
}

export interface DesktopGoogleDeps {
  shell: ShellCalls;
  clientId: string;
  loginWithGoogleCode(code: string, redirectUri: string): Promise<void>;
}

/**
 * Runs the loopback flow; true when the user is signed in. A refused token
 * exchange reaches the screen through the context's error, every other failure
 * only the console.
 */
export async function desktopGoogleSignIn(deps: DesktopGoogleDeps): Promise<boolean> {
  try {
    const port = await deps.shell.invoke<number>('start_oauth_server');
    await deps.shell.invoke('open_url', { url: googleAuthorizationUrl(deps.clientId, port) });
    const result = await deps.shell.invoke<OAuthCallbackResult>('wait_for_oauth_callback');
    await deps.loginWithGoogleCode(result.code, result.redirect_uri);
    return true;
  } catch (failure) {
    console.error('Desktop Google Sign-In Error:', failure);
    return false;
  }
}

/** The authorization code from the address the sign-in window was about to open. */
export function appleCodeFromCallback(payload: unknown): string {
  let url: URL;
  try {
    url = new URL(String(payload));
  } catch {
    throw new Error('Failed to parse Apple OAuth callback');
  }
  const error = url.searchParams.get('error');
  if (error !== null) throw new Error(`Apple sign-in error: ${error}`);
  const code = url.searchParams.get('code');
  if (code) return code;
  throw new Error('No authorization code received from Apple');
}

export interface DesktopAppleDeps {
  shell: ShellCalls;
  clientId: string;
  /** The product's web-site origin: Apple's redirect address. */
  siteOrigin: string;
  loginWithAppleCode(code: string, redirectUri: string, clientId: string): Promise<void>;
  /** Receives failures worth showing; the token exchange's own refusal goes through the context. */
  onError?(message: string): void;
}

function waitForAppleCode(deps: DesktopAppleDeps): Promise<string> {
  return new Promise<string>((resolve, reject) => {
    let unlisten: (() => void) | null = null;
    let settled = false;
    const finish = (action: () => void) => {
      if (settled) return;
      settled = true;
      unlisten?.();
      action();
    };
    deps.shell
      .listen(OAUTH_CALLBACK_EVENT, (payload) => {
        finish(() => {
          try {
            resolve(appleCodeFromCallback(payload));
          } catch (error) {
            reject(error);
          }
        });
      })
      .then((off) => {
        unlisten = off;
        if (settled) off();
        return deps.shell.invoke('open_oauth_webview', {
          url: appleAuthorizationUrl(deps.clientId, deps.siteOrigin),
          redirectPrefix: deps.siteOrigin,
          label: APPLE_WINDOW_LABEL,
          title: APPLE_WINDOW_TITLE,
        });
      })
      .catch((failure) => {
        finish(() =>
          reject(new Error(`Failed to open Apple auth window: ${failureText(failure)}`)),
        );
      });
  });
}

export async function desktopAppleSignIn(deps: DesktopAppleDeps): Promise<boolean> {
  let exchanging = false;
  try {
    const code = await waitForAppleCode(deps);
    exchanging = true;
    await deps.loginWithAppleCode(code, deps.siteOrigin, deps.clientId);
    return true;
  } catch (failure) {
    console.error('Desktop Apple Sign-In Error:', failure);
    const text = failureText(failure);
    if (!exchanging && !text.includes('cancelled') && !text.includes('OAuth error')) {
      deps.onError?.(text || 'Apple sign-in failed');
    }
    return false;
  }
}

interface AppleIdGlobal {
  auth: {
    init(config: Record<string, unknown>): void;
    signIn(): Promise<{
      authorization?: { id_token?: string };
      user?: { name?: { firstName?: string; lastName?: string } };
    }>;
  };
}

let appleScript: Promise<AppleIdGlobal> | null = null;

function loadAppleScript(): Promise<AppleIdGlobal> {
  appleScript ??= new Promise<AppleIdGlobal>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = APPLE_WEB_SCRIPT_URL;
    script.async = true;
    script.onload = () => {
      const apple = (window as unknown as { AppleID?: AppleIdGlobal }).AppleID;
      if (apple) resolve(apple);
      else reject(new Error('Apple sign-in is not available'));
    };
    script.onerror = () => {
      appleScript = null;
      reject(new Error('Apple sign-in is not available'));
    };
    document.head.appendChild(script);
  });
  return appleScript;
}

/** Starts loading Apple's script when the button appears, so the press opens the pop-up at once. */
export function preloadAppleScript(): void {
  loadAppleScript().catch(() => undefined);
}

export interface WebAppleDeps {
  clientId: string;
  loginWithApple(
    identityToken: string,
    firstName?: string | null,
    lastName?: string | null,
  ): Promise<void>;
  onError?(message: string): void;
}

export async function webAppleSignIn(deps: WebAppleDeps): Promise<boolean> {
  let exchanging = false;
  try {
    const apple = await loadAppleScript();
    apple.auth.init({
      clientId: deps.clientId,
      scope: 'email name',
      redirectURI: window.location.origin,
      usePopup: true,
    });
    const result = await apple.auth.signIn();
    const token = result.authorization?.id_token;
    if (!token) throw new Error('No identity token received from Apple');
    exchanging = true;
    await deps.loginWithApple(token, result.user?.name?.firstName, result.user?.name?.lastName);
    return true;
  } catch (failure) {
    // Apple reports a closed pop-up as an error object; the user simply changed their mind.
    const code =
      typeof failure === 'object' && failure !== null
        ? (failure as { error?: unknown }).error
        : undefined;
    if (code === 'popup_closed_by_user' || code === 'user_cancelled_authorize') return false;
    console.error('Web Apple Sign-In Error:', failure);
    if (!exchanging) deps.onError?.(failureText(failure) || 'Apple sign-in failed');
    return false;
  }
}
