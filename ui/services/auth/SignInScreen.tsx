import { useEffect, useState } from 'preact/hooks';
import { Link, navigate } from '../../frame/router';
import { isSessionExpired } from '../apiErrors';
import { useAuth } from './AuthProvider';
import {
  AuthHeading,
  AuthLayout,
  ErrorBox,
  PasswordField,
  SubmitButton,
  TextField,
  useFieldErrors,
} from './formParts';
import { hasErrors, signInErrors, signInFailureFields, type SignInField } from './formRules';
import { ProviderButtons } from './ProviderButtons';

export function SignInScreen() {
  const auth = useAuth();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const { errors, setErrors, edit } = useFieldErrors<SignInField>();
  const busy = auth.isLoading;

  // A refusal shown on another account screen is not this form's.
  useEffect(() => auth.clearError(), []);

  const onSubmit = async (event: Event) => {
    event.preventDefault();
    auth.clearError();
    const found = signInErrors(email, password);
    setErrors(found);
    if (hasErrors(found)) return;
    try {
      await auth.login(email, password);
      navigate('/track');
    } catch (failure) {
      if (isSessionExpired(failure)) return;
      const fields = signInFailureFields(failure);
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
          Don't have an account? <Link href="/signup">Sign up</Link>
        </p>
      }
    >
      <AuthHeading title="Sign In" subtitle="Welcome back to Plenta" />
      <ProviderButtons mode="signin" />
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
          autoComplete="current-password"
          onInput={edit('password', setPassword)}
        />
        <div class="form-row-end">
          <Link href="/forgot-password">Forgot password?</Link>
        </div>
        <SubmitButton busy={busy} label="Sign In" busyLabel="Signing In..." />
      </form>
    </AuthLayout>
  );
}
