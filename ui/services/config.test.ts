import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DeveloperSettings,
  clientTimeZoneFrom,
  getBaseURL,
  getClientTimeZone,
  getPlatformKind,
  getWebSocketURL,
  webSocketURLFor,
} from './config';
import { DEFAULT_SERVICE_BASE_URL, productionBaseURL } from './buildSettings';
import { LocalKeys } from './storageKeys';

function enterShell(): void {
  window.__PLENTA_SHELL__ = { invoke: async () => null };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.__PLENTA_SHELL__;
});

describe('platform detection', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit', 'windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit', 'macos'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'linux'],
    ['Mozilla/5.0 (X11; Linux x86_64; Win64 compat)', 'windows'],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', 'desktop'],
    ['', 'desktop'],
  ])('in the shell, user agent %j is %s', (agent, kind) => {
    enterShell();
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    expect(getPlatformKind()).toBe(kind);
  });

  it('is web without the shell, whatever the user agent says', () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('X11; Linux');
    expect(getPlatformKind()).toBe('web');
  });
});

describe('base URL and developer override', () => {
  it('defaults to the page origin in a browser and to the local service in the shell', () => {
    expect(productionBaseURL()).toBe(`${window.location.origin}/api/`);
    enterShell();
    expect(productionBaseURL()).toBe(DEFAULT_SERVICE_BASE_URL);
  });

  it('ignores an override left in storage while developer mode is off', () => {
    localStorage.setItem(LocalKeys.devApiUrl, 'http://10.0.0.5:8000/api/');
    expect(getBaseURL()).toBe(productionBaseURL());
    expect(DeveloperSettings.storedOverride()).toBe('http://10.0.0.5:8000/api/');
  });

  it('stores the override trimmed and derives a ws channel on the same port', () => {
    DeveloperSettings.setDeveloperMode(true);
    DeveloperSettings.setOverride('   http://10.0.0.5:8000/api/  ');
    expect(localStorage.getItem(LocalKeys.devApiUrl)).toBe('http://10.0.0.5:8000/api/');
    expect(getBaseURL()).toBe('http://10.0.0.5:8000/api/');
    expect(getWebSocketURL()).toBe('ws://10.0.0.5:8000/ws/time-tracking/');
  });

  it('drops the override on a blank value and when developer mode goes off', () => {
    DeveloperSettings.setDeveloperMode(true);
    DeveloperSettings.setOverride('http://10.0.0.5:8000/api/');
    DeveloperSettings.setOverride('   ');
    expect(localStorage.getItem(LocalKeys.devApiUrl)).toBeNull();
    expect(getBaseURL()).toBe(productionBaseURL());

    DeveloperSettings.setOverride('http://10.0.0.5:8000/api/');
    DeveloperSettings.setDeveloperMode(false);
    DeveloperSettings.setDeveloperMode(true);
    expect(DeveloperSettings.activeOverride()).toBeNull();
    expect(localStorage.getItem(LocalKeys.devMode)).toBe('true');
  });

  it('notifies subscribers until they unsubscribe', () => {
    const listener = vi.fn();
    const unsubscribe = DeveloperSettings.subscribe(listener);
    DeveloperSettings.setDeveloperMode(true);
    DeveloperSettings.setOverride('x');
    unsubscribe();
    DeveloperSettings.setDeveloperMode(false);
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it('reads as absent when storage throws', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(DeveloperSettings.isDeveloperMode()).toBe(false);
    expect(DeveloperSettings.storedOverride()).toBe('');
  });
});

describe('channel URL', () => {
  it.each([
    ['https://plenta.app/api/', 'wss://plenta.app/ws/time-tracking/'],
    ['http://127.0.0.1:8000/api/', 'ws://127.0.0.1:8000/ws/time-tracking/'],
    ['http://host:9/api', 'ws://host:9/ws/time-tracking/'],
    ['http://host/api/v2/api/', 'ws://host/api/v2/ws/time-tracking/'],
  ])('%s gives %s', (base, url) => {
    expect(webSocketURLFor(base)).toBe(url);
  });
});

describe('client time zone', () => {
  it.each([
    ['+00:00', 'UTC'],
    ['+05:30', 'UTC'],
    ['+0530', 'UTC'],
    ['+14', 'Etc/GMT-14'],
    ['+15', 'UTC'],
    ['-12:00', 'Etc/GMT+12'],
    ['-13', 'UTC'],
    ['+03:00', 'Etc/GMT-3'],
    ['-05', 'Etc/GMT+5'],
    ['-5', 'Etc/GMT+5'],
    ['Europe/Berlin', 'Europe/Berlin'],
    ['', 'UTC'],
  ])('%j reports %s', (resolved, reported) => {
    expect(clientTimeZoneFrom(resolved)).toBe(reported);
  });

  it('falls back to UTC when the runtime cannot say', () => {
    vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(() => {
      throw new Error('no Intl');
    });
    expect(getClientTimeZone()).toBe('UTC');
  });
});
