import { describe, expect, it } from 'vitest';
import { ServiceError } from '../apiErrors';
import {
  emailError,
  forgotPasswordFailure,
  resetPasswordErrors,
  resetPasswordFailure,
  signInErrors,
  signInFailureFields,
  signUpErrors,
  signUpFailureFields,
} from './formRules';
import { tokenFromPath } from './routeToken';

const refusal = (body: Record<string, unknown>, message = 'refused') =>
  new ServiceError(message, 400, body);

describe('input rules', () => {
  it.each([
    ['', 'Email is required'],
    ['ada', 'Please enter a valid email'],
    ['ada@example', 'Please enter a valid email'],
    ['ada @example.com', 'Please enter a valid email'],
    ['ada@@example.com', 'Please enter a valid email'],
    ['ada@example.com', undefined],
    ['a.b+c@mail.example.co', undefined],
  ])('e-mail %j gives %j', (email, expected) => {
    expect(emailError(email)).toBe(expected);
  });

  it('sign-in asks only for a password, of any length', () => {
    expect(signInErrors('ada@example.com', '')).toEqual({ password: 'Password is required' });
    expect(signInErrors('ada@example.com', 'x')).toEqual({});
  });

  it.each([
    [
      'all empty',
      ['', '', ''],
      {
        email: 'Email is required',
        password: 'Password is required',
        confirm: 'Please confirm your password',
      },
    ],
    [
      'short password',
      ['a@b.co', 'short', 'short'],
      { password: 'Password must be at least 8 characters' },
    ],
    ['mismatch', ['a@b.co', 'longenough', 'longenougH'], { confirm: 'Passwords do not match' }],
    ['exactly eight', ['a@b.co', '12345678', '12345678'], {}],
  ])('sign-up with %s', (_name, [email, password, confirm], expected) => {
    expect(signUpErrors(email!, password!, confirm!)).toEqual(expected);
  });

  it('reset uses the same password rules without an e-mail', () => {
    expect(resetPasswordErrors('', '')).toEqual({
      password: 'Password is required',
      confirm: 'Please confirm your password',
    });
    expect(resetPasswordErrors('1234567', '1234567')).toEqual({
      password: 'Password must be at least 8 characters',
    });
  });
});

describe('refusals mapped to the forms', () => {
  it.each([
    [
      'a list under email',
      { email: ['Enter a valid email address.', 'second'] },
      { email: 'Enter a valid email address.' },
    ],
    ['a string under password', { password: 'Too common.' }, { password: 'Too common.' }],
    ['only detail', { detail: 'Invalid email or password.' }, {}],
  ])('sign-in: %s', (_name, body, fields) => {
    expect(signInFailureFields(refusal(body))).toEqual(fields);
  });

  it('sign-in: a network failure has no fields', () => {
    expect(signInFailureFields(new TypeError('Failed to fetch'))).toEqual({});
  });

  it.each([
    [
      'password_confirm',
      { password_confirm: ['Passwords do not match.'] },
      { confirm: 'Passwords do not match.' },
    ],
    [
      'password_confirmation as the fallback',
      { password_confirmation: 'No match.' },
      { confirm: 'No match.' },
    ],
    [
      'password_confirm wins',
      { password_confirm: 'A', password_confirmation: 'B' },
      { confirm: 'A' },
    ],
    ['the captcha token', { turnstile_token: ['Captcha failed.'] }, { captcha: 'Captcha failed.' }],
    [
      'an existing account',
      { email: ['A user with this email already exists.'] },
      { email: 'A user with this email already exists.' },
    ],
    ['nothing per field', { detail: 'Too many attempts.' }, {}],
  ])('sign-up: %s', (_name, body, fields) => {
    expect(signUpFailureFields(refusal(body))).toEqual(fields);
  });

  it.each([
    [
      'email member',
      refusal({ email: ['Unknown domain.'] }),
      { fields: { email: 'Unknown domain.' } },
    ],
    [
      'other refusal',
      refusal({ detail: 'Slow down.' }, 'Slow down.'),
      { fields: {}, box: 'Slow down.' },
    ],
    ['non-error failure', 'weird', { fields: {}, box: 'An error occurred. Please try again.' }],
  ])('forgot password: %s', (_name, failure, expected) => {
    expect(forgotPasswordFailure(failure)).toEqual(expected);
  });

  it.each([
    [
      'field messages, with non_field_errors winning the box over token',
      { new_password: ['Too short.'], token: ['Expired.'], non_field_errors: ['Bad request.'] },
      'ignored',
      { fields: { password: 'Too short.' }, box: 'Bad request.' },
    ],
    [
      'field messages alone',
      { new_password_confirm: 'No match.' },
      'No match.',
      { fields: { confirm: 'No match.' } },
    ],
    [
      'only a token refusal',
      { token: ['Invalid or expired reset link.'] },
      'Invalid or expired reset link.',
      { fields: {}, box: 'Invalid or expired reset link.' },
    ],
    [
      'no body members of its own',
      {},
      'API Error: Bad Request',
      { fields: {}, box: 'API Error: Bad Request' },
    ],
  ])('reset password: %s', (_name, body, message, expected) => {
    expect(resetPasswordFailure(refusal(body, message))).toEqual(expected);
  });
});

describe('tokens in the address', () => {
  it.each([
    ['/reset-password/abc123', 'abc123'],
    ['/reset-password/a%2Fb%3D', 'a/b='],
    ['/reset-password/', ''],
    ['/reset-password', ''],
    ['/reset-password/abc/extra', 'abc'],
    ['/reset-password/%E0%A4%A', '%E0%A4%A'],
  ])('%s gives %j', (path, token) => {
    expect(tokenFromPath(path, '/reset-password/')).toBe(token);
  });
});
