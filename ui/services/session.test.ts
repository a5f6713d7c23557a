import { beforeEach, describe, expect, it } from 'vitest';
import { SessionStore, decodeToken, isTokenExpired } from './session';
import { LocalKeys } from './storageKeys';

function base64url(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function token(payload: object | string): string {
  const json = typeof payload === 'string' ? payload : JSON.stringify(payload);
  return `${base64url('{"alg":"HS256"}')}.${base64url(json)}.signature`;
}

describe('token payload decoding', () => {
  it('decodes unpadded base64url holding "-" and "_"', () => {
    // "?>?" and "~~~" encode to base64 with "/" and "+", i.e. "_" and "-" in base64url.
    const t = token({ exp: 1, a: '?>?', b: '~~~~' });
    expect(t.split('.')[1]).toMatch(/[-_]/);
    expect(decodeToken(t)).toEqual({ exp: 1, a: '?>?', b: '~~~~' });
  });

  it('decodes non-ASCII text in other members', () => {
    expect(decodeToken(token({ name: 'Zoë Ångström 日本' })).name).toBe('Zoë Ångström 日本');
  });

  it.each([
    ['no dot at all', 'abcdef'],
    ['payload length leaving 1 over 4', 'a.abcde.c'],
    ['characters outside base64', 'a.ab$c.c'],
    ['bytes that are not UTF-8', `a.${btoa('\xff\xfe{}')}.c`],
    ['text that is not JSON', `a.${base64url('not json')}.c`],
  ])('fails on %s and then counts as expired', (_, bad) => {
    expect(() => decodeToken(bad)).toThrow();
    expect(isTokenExpired(bad)).toBe(true);
  });
});

describe('token expiry', () => {
  const exp = 1_700_000_000;
  it.each([
    ['one millisecond before exp', exp * 1000 - 1, false],
    ['exactly at exp', exp * 1000, false],
    ['one millisecond after exp', exp * 1000 + 1, true],
  ])('%s: expired is %s', (_, now, expired) => {
    expect(isTokenExpired(token({ exp }), now)).toBe(expired);
  });

  it('never expires a token without a numeric exp', () => {
    expect(isTokenExpired(token({ sub: 1 }), Date.now())).toBe(false);
    expect(isTokenExpired(token({ exp: '1' }), Date.now())).toBe(false);
  });
});

describe('SessionStore', () => {
  const store = new SessionStore();
  beforeEach(() => localStorage.clear());

  it('clears all four keys, including a provider account from an earlier sign-in', () => {
    store.setTokens('a', 'r');
    store.setUser({
      id: 1,
      email: 'e',
      is_email_verified: true,
      has_password: true,
      timezone: 'UTC',
    });
    store.setSocialAccount({ provider: 'google', name: 'Zoë' });
    // A later password sign-in writes tokens and user but leaves the provider account.
    store.setTokens('a2', 'r2');
    expect(store.getSocialAccount()).toEqual({ provider: 'google', name: 'Zoë' });
    store.clearTokens();
    for (const key of [
      LocalKeys.accessToken,
      LocalKeys.refreshToken,
      LocalKeys.userData,
      LocalKeys.socialAccount,
    ]) {
      expect(localStorage.getItem(key)).toBeNull();
    }
  });

  it('keeps unknown profile members and reads absent keys as null', () => {
    expect(store.getUser()).toBeNull();
    expect(store.getSocialAccount()).toBeNull();
    expect(store.getAccessToken()).toBeNull();
    localStorage.setItem(LocalKeys.userData, '{"id":3,"future_member":[1]}');
    expect(store.getUser()).toEqual({ id: 3, future_member: [1] });
  });

  it('fails loudly on a stored profile that is not JSON, but the user id reads as absent', () => {
    localStorage.setItem(LocalKeys.userData, '{broken');
    localStorage.setItem(LocalKeys.socialAccount, 'nope');
    expect(() => store.getUser()).toThrow();
    expect(() => store.getSocialAccount()).toThrow();
    expect(store.currentUserId()).toBeNull();
    for (const notAProfile of ['[1]', '5', '"text"', 'null']) {
      localStorage.setItem(LocalKeys.userData, notAProfile);
      expect(() => store.getUser()).toThrow();
    }
  });
});
