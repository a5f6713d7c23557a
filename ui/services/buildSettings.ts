// Values fixed when the interface is built. Each comes from a `PLENTA_` variable
// in the build environment (see ui/README.md); the defaults make a plain build
// talk to a plain plenta-server on this machine.
import { isInShell } from './shellBridge';

/** Where plenta-server listens when started without arguments. */
export const DEFAULT_SERVICE_BASE_URL = 'http://127.0.0.1:8000/api/';

function env(name: string): string {
  const value = (import.meta.env as Record<string, unknown>)[name];
  return typeof value === 'string' ? value.trim() : '';
}

function withTrailingSlash(url: string): string {
  return url.endsWith('/') ? url : `${url}/`;
}

/**
 * The production API base URL. Unless the build names one, a page that a web
 * server delivered talks to that same server, so the web build served by
 * `plenta-server --web-root` works on any port; the shell's own pages come
 * from a private scheme and use the local service's default address.
 */
export function productionBaseURL(): string {
  const configured = env('PLENTA_API_BASE_URL');
  if (configured) return withTrailingSlash(configured);
  if (!isInShell() && typeof window !== 'undefined') {
    try {
      const { protocol, origin } = window.location;
      if (protocol === 'http:' || protocol === 'https:') return `${origin}/api/`;
    } catch {
      // No usable location: fall through to the default.
    }
  }
  return DEFAULT_SERVICE_BASE_URL;
}

/** The developer's "local" preset: a development server on the local network. */
export function localPresetBaseURL(): string {
  const configured = env('PLENTA_LOCAL_API_BASE_URL');
  return configured ? withTrailingSlash(configured) : DEFAULT_SERVICE_BASE_URL;
}

export const buildSettings = {
  /** The product's web site; also the Apple sign-in redirect address. */
  siteOrigin: env('PLENTA_SITE_ORIGIN') || 'https://plenta.app',
  supportEmail: env('PLENTA_SUPPORT_EMAIL') || 'support@plenta.app',
  googleClientId: env('PLENTA_GOOGLE_CLIENT_ID'),
  appleClientId: env('PLENTA_APPLE_CLIENT_ID'),
  /** Public site key of the captcha widget; empty when the build has none. */
  captchaSiteKey: env('PLENTA_CAPTCHA_SITE_KEY'),
  /** Four-digit code that unlocks developer mode. */
  developerAccessCode: env('PLENTA_DEV_ACCESS_CODE') || '2468',
} as const;
