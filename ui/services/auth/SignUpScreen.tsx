import { useEffect, useState } from 'preact/hooks';
import { Link, navigate } from '../../frame/router';
import { isSessionExpired } from '../apiErrors';
import { buildSettings } from '../buildSettings';
import { useAuth, useAuthServices } from './AuthProvider';
import { CaptchaWidget } from './CaptchaWidget';
import {
  AuthHeading,
  AuthLayout,
  ErrorBox,
  FieldError,
  PasswordField,
  SubmitButton,
  TextField,
  useFieldErrors,
} from './formParts';
import { hasErrors, signUpErrors, signUpFailureFields, type SignUpField } from './formRules';
import { ProviderButtons } from './ProviderButtons';

export const CAPTCHA_REQUIRED = 'Please complete the verification';

/**
 * Whether sign-up may be sent without a captcha token. A build without a site
 * key shows no widget, so it could never obtain one; its service needs none.
 */
export function captchaRequired(siteKey: string): boolean {
  return Boolean(siteKey);
}

export function SignUpScreen({
  captchaSiteKey = buildSettings.captchaSiteKey,
}: {
  captchaSiteKey?: string;
}) {
  const auth = useAuth();
  const { clientTimeZone } = useAuthServices();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [captchaToken, setCaptchaToken] = useState<string | null>(null);
  const { errors, setErrors, edit } = useFieldErrors<SignUpField>();
  const busy = auth.isLoading;

  useEffect(() => auth.clearError(), []);

  const onCaptchaToken = (token: string | null) => {
    setCaptchaToken(token);
    if (token) setErrors((current) => ({ ...current, captcha: undefined }));
  };
  const onCaptchaMessage = (message: string) =>
    setErrors((current) => ({ ...current, captcha: message }));

  const onSubmit = async (event: Event) => {
    event.preventDefault();
    auth.clearError();
    if (captchaRequired(captchaSiteKey) && !captchaToken) {
      setErrors((current) => ({ ...current, captcha: CAPTCHA_REQUIRED }));
      return;
    }
    const found = signUpErrors(email, password, confirm);
    setErrors(found);
    if (hasErrors(found)) return;
    try {
      await auth.signup({
        email,
        password,
        passwordConfirm: confirm,
        captchaToken,
        timezone: clientTimeZone(),
      });
      navigate('/track');
    } catch (failure) {
      if (isSessionExpired(failure)) return;
      const fields = signUpFailureFields(failure);
      if (hasErrors(fields)) {
        setErrors(fields);
        auth.clearError();
      }
    }
  };

  return (
    <AuthLayout
      below={
        <p>
          Already have an account? <Link href="/signin">Sign in</Link>
        </p>
      }
    >
      <AuthHeading title="Create Account" subtitle="Join Plenta and start tracking your time" />
      <ProviderButtons mode="signup" />
      {!hasErrors(errors) && <ErrorBox message={auth.error} />}
      <form class="auth-form" onSubmit={onSubmit} noValidate>
        <TextField
          id="email"
          label="Email"
          value={email}
          error={errors.email}
          disabled={busy}
          autoComplete="email"
          onInput={edit('email', setEmail)}
        />
        <PasswordField
          id="password"
          label="Password"
          value={password}
          error={errors.password}
          disabled={busy}
          autoComplete="new-password"
          onInput={edit('password', setPassword)}
        />
        <PasswordField
          id="confirm-password"
          label="Confirm Password"
          value={confirm}
          error={errors.confirm}
          disabled={busy}
          autoComplete="new-password"
          onInput={edit('confirm', setConfirm)}
        />
        <CaptchaWidget
          siteKey={captchaSiteKey}
          onToken={onCaptchaToken}
          onMessage={onCaptchaMessage}
        />
        <FieldError id="captcha-error" message={errors.captcha} />
        <SubmitButton busy={busy} label="Create Account" busyLabel="Creating Account..." />
      </form>
    </AuthLayout>
  );
}
