// The input rules of the account screens and how a refusal by the service is
// spread over their fields and error box.

export const MIN_PASSWORD_LENGTH = 8;
export const GENERIC_FAILURE = 'An error occurred. Please try again.';

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function emailError(email: string): string | undefined {
  if (!email) return 'Email is required';
  if (!EMAIL_PATTERN.test(email)) return 'Please enter a valid email';
  return undefined;
}

function newPasswordErrors(
  password: string,
  confirm: string,
): { password?: string; confirm?: string } {
  const errors: { password?: string; confirm?: string } = {};
  if (!password) errors.password = 'Password is required';
  else if (password.length < MIN_PASSWORD_LENGTH)
    errors.password = 'Password must be at least 8 characters';
  if (!confirm) errors.confirm = 'Please confirm your password';
  else if (confirm !== password) errors.confirm = 'Passwords do not match';
  return errors;
}

type Errors<K extends string> = Partial<Record<K, string>>;

function withoutEmpty<K extends string>(errors: Errors<K>): Errors<K> {
  const result: Errors<K> = {};
  for (const [key, value] of Object.entries(errors) as [K, string | undefined][]) {
    if (value) result[key] = value;
  }
  return result;
}

export function hasErrors(errors: Record<string, string | undefined>): boolean {
  return Object.values(errors).some(Boolean);
}

export type SignInField = 'email' | 'password';
export function signInErrors(email: string, password: string): Errors<SignInField> {
  return withoutEmpty({
    email: emailError(email),
    password: password ? undefined : 'Password is required',
  });
}

export type SignUpField = 'email' | 'password' | 'confirm' | 'captcha';
export function signUpErrors(
  email: string,
  password: string,
  confirm: string,
): Errors<SignUpField> {
  return withoutEmpty({ email: emailError(email), ...newPasswordErrors(password, confirm) });
}

export type ResetField = 'password' | 'confirm';
export function resetPasswordErrors(password: string, confirm: string): Errors<ResetField> {
  return withoutEmpty(newPasswordErrors(password, confirm));
}

/** A field's refusal text: a string, or the first element of a list. */
export function fieldText(value: unknown): string | undefined {
  if (typeof value === 'string') return value || undefined;
  if (Array.isArray(value)) {
    const first: unknown = value[0];
    if (typeof first === 'string' && first) return first;
  }
  return undefined;
}

function bodyOf(failure: unknown): Record<string, unknown> | undefined {
  if (typeof failure !== 'object' || failure === null) return undefined;
  const body = (failure as { fieldErrors?: unknown }).fieldErrors;
  return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : undefined;
}

function messageOf(failure: unknown): string | undefined {
  if (typeof failure !== 'object' || failure === null) return undefined;
  const message = (failure as { message?: unknown }).message;
  return typeof message === 'string' && message ? message : undefined;
}

/** Field texts of a refused sign-in; empty when the refusal names no field. */
export function signInFailureFields(failure: unknown): Errors<SignInField> {
  const body = bodyOf(failure);
  return withoutEmpty({ email: fieldText(body?.email), password: fieldText(body?.password) });
}

/** Field texts of a refused sign-up; the captcha's text shows under the widget. */
export function signUpFailureFields(failure: unknown): Errors<SignUpField> {
  const body = bodyOf(failure);
  return withoutEmpty({
    email: fieldText(body?.email),
    password: fieldText(body?.password),
    confirm: fieldText(body?.password_confirm) ?? fieldText(body?.password_confirmation),
    captcha: fieldText(body?.turnstile_token),
  });
}

export interface FormFailure<K extends string> {
  fields: Errors<K>;
  /** The error box's text; absent when the failure was shown under the fields. */
  box?: string;
}

export function forgotPasswordFailure(failure: unknown): FormFailure<'email'> {
  const email = fieldText(bodyOf(failure)?.email);
  if (email) return { fields: { email } };
  return { fields: {}, box: messageOf(failure) ?? GENERIC_FAILURE };
}

export function resetPasswordFailure(failure: unknown): FormFailure<ResetField> {
  const body = bodyOf(failure);
  const fields = withoutEmpty<ResetField>({
    password: fieldText(body?.new_password),
    confirm: fieldText(body?.new_password_confirm),
  });
  if (hasErrors(fields)) {
    const box = fieldText(body?.non_field_errors) ?? fieldText(body?.token);
    return box ? { fields, box } : { fields };
  }
  return { fields, box: messageOf(failure) ?? GENERIC_FAILURE };
}
