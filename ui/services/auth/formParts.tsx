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

/** Messages per field; typing into a field clears its own message. */
export function useFieldErrors<F extends string>() {
  const [errors, setErrors] = useState<Partial<Record<F, string>>>({});
  const edit = (field: F, set: (value: string) => void) => (value: string) => {
    set(value);
    if (errors[field]) setErrors((current) => ({ ...current, [field]: undefined }));
  };
  return { errors, setErrors, edit };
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

/** A labelled input with its hint and error; `trailing` sits inside the input's box. */
function Field({
  id,
  label,
  value,
  error,
  disabled,
  placeholder,
  hint,
  autoComplete,
  onInput,
  type,
  trailing,
}: FieldProps & { type: string; trailing?: ComponentChildren }) {
  const errorId = `${id}-error`;
  const input = (
    <input
      id={id}
      name={id}
      type={type}
      class={error ? 'input input-invalid' : 'input'}
      value={value}
      disabled={disabled}
      placeholder={placeholder}
      autoComplete={autoComplete}
      aria-invalid={error ? true : undefined}
      aria-describedby={error ? errorId : undefined}
      onInput={(e) => onInput(e.currentTarget.value)}
    />
  );
  return (
    <div class="field">
      <label for={id}>{label}</label>
      {trailing ? (
        <div class="password-input">
          {input}
          {trailing}
        </div>
      ) : (
        input
      )}
      {hint && !error && <p class="field-hint">{hint}</p>}
      <FieldError id={errorId} message={error} />
    </div>
  );
}

export function TextField(props: FieldProps) {
  return <Field {...props} type="text" />;
}

export function PasswordField(props: FieldProps) {
  const [visible, setVisible] = useState(false);
  return (
    <Field
      {...props}
      type={visible ? 'text' : 'password'}
      trailing={
        <button
          type="button"
          class="password-toggle"
          aria-label={visible ? 'Hide password' : 'Show password'}
          title={visible ? 'Hide password' : 'Show password'}
          onClick={() => setVisible((v) => !v)}
        >
          {visible ? <EyeOffIcon size={18} /> : <EyeIcon size={18} />}
        </button>
      }
    />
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
