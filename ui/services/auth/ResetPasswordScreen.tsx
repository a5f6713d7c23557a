import { useEffect, useState } from 'preact/hooks';
import { CheckCircleIcon } from '../../frame/icons';
import { Link, navigate, useLocation } from '../../frame/router';
import { useAccountApi } from './AuthProvider';
import {
  AuthHeading,
  AuthLayout,
  ErrorBox,
  PasswordField,
  SubmitButton,
  useFieldErrors,
} from './formParts';
import { hasErrors, resetPasswordErrors, resetPasswordFailure, type ResetField } from './formRules';
import { tokenFromPath } from './routeToken';

export const RESET_REDIRECT_DELAY_MS = 2000;

export function ResetPasswordScreen() {
  const api = useAccountApi();
  const token = tokenFromPath(useLocation(), '/reset-password/');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const { errors, setErrors, edit } = useFieldErrors<ResetField>();
  const [boxError, setBoxError] = useState<string | undefined>();
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);

  useEffect(() => {
    if (!done) return;
    const timer = window.setTimeout(() => navigate('/signin'), RESET_REDIRECT_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [done]);

  const onSubmit = async (event: Event) => {
    event.preventDefault();
    setBoxError(undefined);
    const found = resetPasswordErrors(password, confirm);
    setErrors(found);
    if (hasErrors(found)) return;
    setBusy(true);
    try {
      await api.resetPassword({ token, new_password: password, new_password_confirm: confirm });
      setDone(true);
    } catch (failure) {
      const { fields, box } = resetPasswordFailure(failure);
      setErrors(fields);
      setBoxError(box);
    } finally {
      setBusy(false);
    }
  };

  if (done) {
    return (
      <AuthLayout>
        <div class="auth-status">
          <CheckCircleIcon size={40} class="status-icon status-icon-success" />
          <AuthHeading title="Password Reset Successful" />
          <p>Your password has been successfully reset. Redirecting to sign in...</p>
          <button
            type="button"
            class="button button-primary button-wide"
            onClick={() => navigate('/signin')}
          >
            Go to Sign In
          </button>
        </div>
      </AuthLayout>
    );
  }

  return (
    <AuthLayout>
      <AuthHeading title="Reset Your Password" subtitle="Enter your new password below" />
      <ErrorBox message={boxError} />
      <form class="auth-form" onSubmit={onSubmit} noValidate>
        <PasswordField
          id="new-password"
          label="New Password"
          value={password}
          error={errors.password}
          disabled={busy}
          placeholder="Enter new password"
          hint="Must be at least 8 characters"
          autoComplete="new-password"
          onInput={edit('password', setPassword)}
        />
        <PasswordField
          id="confirm-new-password"
          label="Confirm New Password"
          value={confirm}
          error={errors.confirm}
          disabled={busy}
          placeholder="Confirm new password"
          autoComplete="new-password"
          onInput={edit('confirm', setConfirm)}
        />
        <SubmitButton busy={busy} label="Reset Password" busyLabel="Resetting Password..." />
      </form>
      <p class="auth-footer-link">
        <Link href="/signin">Back to Sign In</Link>
      </p>
    </AuthLayout>
  );
}
