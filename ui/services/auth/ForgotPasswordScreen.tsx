import { useState } from 'preact/hooks';
import { MailIcon } from '../../frame/icons';
import { Link, navigate } from '../../frame/router';
import { useAccountApi } from './AuthProvider';
import { AuthHeading, AuthLayout, ErrorBox, SubmitButton, TextField } from './formParts';
import { emailError, forgotPasswordFailure } from './formRules';

export function ForgotPasswordScreen() {
  const api = useAccountApi();
  const [email, setEmail] = useState('');
  const [fieldError, setFieldError] = useState<string | undefined>();
  const [boxError, setBoxError] = useState<string | undefined>();
  const [busy, setBusy] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);

  const onSubmit = async (event: Event) => {
    event.preventDefault();
    setBoxError(undefined);
    const error = emailError(email);
    setFieldError(error);
    if (error) return;
    setBusy(true);
    try {
      await api.forgotPassword(email);
      setSentTo(email);
    } catch (failure) {
      const { fields, box } = forgotPasswordFailure(failure);
      setFieldError(fields.email);
      setBoxError(box);
    } finally {
      setBusy(false);
    }
  };

  if (sentTo !== null) {
    return (
      <AuthLayout>
        <div class="auth-status">
          <MailIcon size={40} class="status-icon status-icon-primary" />
          <AuthHeading title="Check Your Email" />
          <p>
            If an account exists with the email <strong>{sentTo}</strong>, you will receive a
            password reset link shortly.
          </p>
          <p class="muted">
            Please check your inbox and follow the instructions to reset your password.
          </p>
          <button
            type="button"
            class="button button-primary button-wide"
            onClick={() => navigate('/signin')}
          >
            Back to Sign In
          </button>
        </div>
      </AuthLayout>
    );
  }

  return (
    <AuthLayout>
      <AuthHeading title="Forgot Password" subtitle="Enter your email to receive a reset link" />
      <ErrorBox message={boxError} />
      <form class="auth-form" onSubmit={onSubmit} noValidate>
        <TextField
          id="email"
          label="Email"
          value={email}
          error={fieldError}
          disabled={busy}
          placeholder="you@example.com"
          autoComplete="email"
          onInput={(value) => {
            setEmail(value);
            setFieldError(undefined);
          }}
        />
        <SubmitButton busy={busy} label="Send Reset Link" busyLabel="Sending..." />
      </form>
      <p class="auth-footer-link">
        <Link href="/signin">Back to Sign In</Link>
      </p>
    </AuthLayout>
  );
}
