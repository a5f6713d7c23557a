// Who this client is, where the service lives and which time zone it reports.
import { localPresetBaseURL, productionBaseURL, buildSettings } from './buildSettings';
import { isInShell } from './shellBridge';
import { LocalKeys } from './storageKeys';
import { readLocal, removeLocal, writeLocal } from './storage';

export const APP_VERSION = '2.3.2';

export type PlatformKind = 'windows' | 'macos' | 'linux' | 'desktop' | 'web';

export function getPlatformKind(): PlatformKind {
  if (!isInShell()) return 'web';
  let agent = '';
  try {
    agent = typeof navigator !== 'undefined' ? (navigator.userAgent ?? '') : '';
  } catch {
    agent = '';
  }
  if (!agent) return 'desktop';
  const lower = agent.toLowerCase();
  // The order matters: an agent naming both "win" and "linux" is Windows.
  if (lower.includes('win')) return 'windows';
  if (lower.includes('mac')) return 'macos';
  if (lower.includes('linux')) return 'linux';
  return 'desktop';
}

type Listener = () => void;

/** Taps on the version text that open the developer unlock dialog. */
export const DEVELOPER_UNLOCK_TAPS = 7;

class DeveloperSettingsStore {
  private readonly listeners = new Set<Listener>();

  readonly presets = {
    get production(): string {
      return productionBaseURL();
    },
    get local(): string {
      return localPresetBaseURL();
    },
  };

  readonly unlockTaps = DEVELOPER_UNLOCK_TAPS;

  get accessCode(): string {
    return buildSettings.developerAccessCode;
  }

  isDeveloperMode(): boolean {
    return readLocal(LocalKeys.devMode) === 'true';
  }

  setDeveloperMode(on: boolean): void {
    if (on) {
      writeLocal(LocalKeys.devMode, 'true');
    } else {
      removeLocal(LocalKeys.devMode);
      // A later unlock starts from the production service.
      removeLocal(LocalKeys.devApiUrl);
    }
    this.notify();
  }

  activeOverride(): string | null {
    if (!this.isDeveloperMode()) return null;
    const stored = readLocal(LocalKeys.devApiUrl);
    const trimmed = stored?.trim() ?? '';
    return trimmed ? trimmed : null;
  }

  storedOverride(): string {
    return readLocal(LocalKeys.devApiUrl) ?? '';
  }

  setOverride(url: string): void {
    const trimmed = url.trim();
    if (trimmed) writeLocal(LocalKeys.devApiUrl, trimmed);
    else removeLocal(LocalKeys.devApiUrl);
    this.notify();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

export type DeveloperSettings = DeveloperSettingsStore;

/** Device-wide developer switch and API override; shared by every part of this window. */
export const DeveloperSettings: DeveloperSettings = new DeveloperSettingsStore();

/** The API base URL in force; read afresh for every request and connection. */
export function getBaseURL(): string {
  return DeveloperSettings.activeOverride() ?? productionBaseURL();
}

export function webSocketURLFor(base: string): string {
  const scheme = base.startsWith('https') ? 'wss' : 'ws';
  let rest = base.replace(/^https?:\/\//, '');
  rest = rest.replace(/\/api\/?$/, '');
  return `${scheme}://${rest}/ws/time-tracking/`;
}

export function getWebSocketURL(): string {
  return webSocketURLFor(getBaseURL());
}

const BARE_OFFSET = /^([+-])(\d{1,2})(?::?(\d{2}))?$/;

/** Maps the runtime's resolved zone name to the name reported to the service. */
export function clientTimeZoneFrom(resolved: string | undefined | null): string {
  if (!resolved) return 'UTC';
  const match = BARE_OFFSET.exec(resolved);
  if (!match) return resolved;
  const hours = Number(match[2]);
  const minutes = Number(match[3] ?? '0');
  if ((hours === 0 && minutes === 0) || minutes !== 0) return 'UTC';
  // Etc/GMT zones carry the sign the other way round: UTC+3 is Etc/GMT-3.
  const sign = match[1] === '+' ? '-' : '+';
  if ((sign === '-' && hours > 14) || (sign === '+' && hours > 12)) return 'UTC';
  return `Etc/GMT${sign}${hours}`;
}

export function getClientTimeZone(): string {
  try {
    return clientTimeZoneFrom(Intl.DateTimeFormat().resolvedOptions().timeZone);
  } catch {
    return 'UTC';
  }
}
