// Building blocks shared by the account screens.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import { EyeIcon, EyeOffIcon, Logo } from '../../frame/icons';
import { Spinner } from '../../frame/Spinner';

export function AuthLayout({
  children,
  below,
}: {
  children?: ComponentChildren;
  below?: ComponentChildren;
}) {
  return (
    <div class="auth-page">
      <div class="auth-column">
        <div class="auth-logo">
          <Logo size={48} />
        </div>
        <div class="card auth-card">{children}</div>
        {below && <div class="auth-below">{below}</div>}
      </div>
    </div>
  );
}

export function AuthHeading({ title, subtitle }: { title: string; subtitle?: ComponentChildren }) {
  return (
    <header class="auth-heading">
      <h1>{title}</h1>
      {subtitle && <p class="muted">{subtitle}</p>}
    </header>
  );
}

export function ErrorBox({ message }: { message?: string | null }) {
  if (!message) return null;
  return (
    <div class="error-box" role="alert" data-testid="error-box">
      {message}
    </div>
  );
}

export function FieldError({ id, message }: { id: string; message?: string }) {
  if (!message) return null;
  return (
    <p class="field-error" id={id} data-testid={id}>
      {message}
    </p>
  );
}

interface FieldProps {
  id: string;
  label: string;
  value: string;
  error?: string;
  disabled?: boolean;
  placeholder?: string;
  hint?: string;
  autoComplete?: string;
  onInput(value: string): void;
}

export function TextField({
  id,
  label,
  value,
  error,
  disabled,
  placeholder,
  hint,
  autoComplete,
  onInput,
}: FieldProps) {
  const errorId = `${id}-error`;
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <input
        id={id}
        name={id}
        type="text"
        class={error ? 'input input-invalid' : 'input'}
        value={value}
        disabled={disabled}
        placeholder={placeholder}
        autoComplete={autoComplete}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? errorId : undefined}
        onInput={(e) => onInput(e.currentTarget.value)}
      />
      {hint && !error && <p class="field-hint">{hint}</p>}
      <FieldError id={errorId} message={error} />
    </div>
  );
}

export function PasswordField({
  id,
  label,
  value,
  error,
  disabled,
  placeholder,
  hint,
  autoComplete,
  onInput,
}: FieldProps) {
  const [visible, setVisible] = useState(false);
  const errorId = `${id}-error`;
  return (
    <div class="field">
      <label for={id}>{label}</label>
      <div class="password-input">
        <input
          id={id}
          name={id}
          type={visible ? 'text' : 'password'}
          class={error ? 'input input-invalid' : 'input'}
          value={value}
          disabled={disabled}
          placeholder={placeholder}
          autoComplete={autoComplete}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? errorId : undefined}
          onInput={(e) => onInput(e.currentTarget.value)}
        />
        <button
          type="button"
          class="password-toggle"
          aria-label={visible ? 'Hide password' : 'Show password'}
          title={visible ? 'Hide password' : 'Show password'}
          onClick={() => setVisible((v) => !v)}
        >
          {visible ? <EyeOffIcon size={18} /> : <EyeIcon size={18} />}
        </button>
      </div>
      {hint && !error && <p class="field-hint">{hint}</p>}
      <FieldError id={errorId} message={error} />
    </div>
  );
}

export function SubmitButton({
  busy,
  label,
  busyLabel,
  disabled,
}: {
  busy: boolean;
  label: string;
  busyLabel: string;
  disabled?: boolean;
}) {
  return (
    <button type="submit" class="button button-primary button-wide" disabled={busy || disabled}>
      {busy ? (
        <>
          <Spinner size="sm" />
          <span>{busyLabel}</span>
        </>
      ) : (
        label
      )}
    </button>
  );
}
