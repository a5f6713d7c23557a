// The signed-in session on this device: tokens, profile and provider account,
// kept in local storage so that a restart or a second window finds them.
import { LocalKeys } from './storageKeys';
import { readLocal, removeLocal, writeLocal } from './storage';

/** The signed-in user as the service describes it; unknown members are kept as stored. */
export interface UserProfile {
  id: number;
  email: string;
  is_email_verified: boolean;
  has_password: boolean;
  timezone: string;
  /** Absent means true. */
  use_areas?: boolean;
  pomodoro_enabled?: boolean;
  pomodoro_nudge_dismissed?: boolean;
  pomodoro_focus_duration?: number;
  pomodoro_short_break_duration?: number;
  pomodoro_long_break_duration?: number;
  pomodoro_sessions_before_long_break?: number;
  pomodoro_auto_switch_mode?: string;
  pomodoro_extra_focus_minutes?: number;
  pomodoro_extra_break_minutes?: number;
  pomodoro_prompt_activity_switch?: boolean;
  pomodoro_sound_focus_end?: string;
  pomodoro_sound_break_end?: string;
  pomodoro_sound_extra_time?: string;
  [member: string]: unknown;
}

/** The provider account of a Google or Apple sign-in. */
export interface SocialAccount {
  provider: string;
  name?: string | null;
  [member: string]: unknown;
}

export interface TokenPayload {
  exp?: unknown;
  [member: string]: unknown;
}

const BASE64_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

/** Forgiving base64: padding optional, a length of 4n+1 rejected, as the web platform's atob. */
function base64ToBytes(text: string): Uint8Array {
  let data = text.replace(/[\t\n\f\r ]/g, '');
  if (data.length % 4 === 0) data = data.replace(/={1,2}$/, '');
  if (data.length % 4 === 1 || /[^A-Za-z0-9+/]/.test(data)) {
    throw new Error('Invalid base64 in token');
  }
  const bytes: number[] = [];
  let buffer = 0;
  let bits = 0;
  for (const char of data) {
    buffer = (buffer << 6) | BASE64_ALPHABET.indexOf(char);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push((buffer >> bits) & 0xff);
    }
  }
  return Uint8Array.from(bytes);
}

/** The token's payload; throws on any malformed token. The signature is the service's business. */
export function decodeToken(token: string): TokenPayload {
  const piece = String(token).split('.')[1];
  if (piece === undefined) throw new Error('Invalid token: no payload');
  const bytes = base64ToBytes(piece.replace(/-/g, '+').replace(/_/g, '/'));
  const escaped = Array.from(bytes, (b) => '%' + b.toString(16).padStart(2, '0')).join('');
  const payload: unknown = JSON.parse(decodeURIComponent(escaped));
  if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) {
    throw new Error('Invalid token: payload is not an object');
  }
  return payload as TokenPayload;
}

/** Expired when `exp` lies strictly before now; an undecodable token counts as expired. */
export function isTokenExpired(token: string, nowMs: number = Date.now()): boolean {
  let payload: TokenPayload;
  try {
    payload = decodeToken(token);
  } catch {
    return true;
  }
  return typeof payload.exp === 'number' && payload.exp * 1000 < nowMs;
}

function readStoredObject<T>(key: string): T | null {
  const text = readLocal(key);
  if (text === null) return null;
  const value: unknown = JSON.parse(text);
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error(`Stored ${key} is not an object`);
  }
  return value as T;
}

export class SessionStore {
  setTokens(access: string, refresh: string): void {
    writeLocal(LocalKeys.accessToken, access);
    writeLocal(LocalKeys.refreshToken, refresh);
  }

  getAccessToken(): string | null {
    return readLocal(LocalKeys.accessToken);
  }

  getRefreshToken(): string | null {
    return readLocal(LocalKeys.refreshToken);
  }

  setUser(profile: UserProfile): void {
    writeLocal(LocalKeys.userData, JSON.stringify(profile));
  }

  /** The stored profile, or null when none is stored. Throws when the stored text is not a JSON object. */
  getUser(): UserProfile | null {
    return readStoredObject<UserProfile>(LocalKeys.userData);
  }

  /** The stored user's id, or null when none is stored or it cannot be read. */
  currentUserId(): number | null {
    try {
      const id = this.getUser()?.id;
      return typeof id === 'number' ? id : null;
    } catch {
      return null;
    }
  }

  setSocialAccount(account: SocialAccount | null | undefined): void {
    if (account) writeLocal(LocalKeys.socialAccount, JSON.stringify(account));
  }

  /** The stored provider account, or null. Throws when the stored text is not a JSON object. */
  getSocialAccount(): SocialAccount | null {
    return readStoredObject<SocialAccount>(LocalKeys.socialAccount);
  }

  /** The one way a session ends on this device. */
  clearTokens(): void {
    removeLocal(LocalKeys.accessToken);
    removeLocal(LocalKeys.refreshToken);
    removeLocal(LocalKeys.userData);
    removeLocal(LocalKeys.socialAccount);
  }

  decodeToken(token: string): TokenPayload {
    return decodeToken(token);
  }

  isTokenExpired(token: string): boolean {
    return isTokenExpired(token);
  }
}
