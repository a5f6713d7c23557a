import { useEffect, useRef, useState } from 'preact/hooks';
import { CheckCircleIcon, XCircleIcon } from '../../frame/icons';
import { currentPath, navigate } from '../../frame/router';
import { Spinner } from '../../frame/Spinner';
import type { VerifyEmailResponse } from '../apiTypes';
import type { UserProfile } from '../session';
import { useAuth, useAuthServices } from './AuthProvider';
import { AuthLayout } from './formParts';
import { tokenFromPath } from './routeToken';

type Phase = 'loading' | 'success' | 'error';

const TEXTS: Record<Phase, { subtitle: string; title: string }> = {
  loading: {
    subtitle: 'Please wait while we verify your email address...',
    title: 'Verifying Email...',
  },
  success: {
    subtitle: 'Your email address has been verified successfully!',
    title: 'Email Verified!',
  },
  error: {
    subtitle: 'There was an issue verifying your email address.',
    title: 'Verification Failed',
  },
};

export const NO_TOKEN_MESSAGE =
  'No verification token found. Please use the link from your verification email.';

/** The service answers success in words; an address verified earlier counts too. */
export function isVerificationSuccess(answer: VerifyEmailResponse | null | undefined): boolean {
  const message = typeof answer?.message === 'string' ? answer.message.toLowerCase() : '';
  return message.includes('success') || message.includes('verified');
}

export function VerifyEmailScreen() {
  const auth = useAuth();
  const { api, session } = useAuthServices();
  const [phase, setPhase] = useState<Phase>('loading');
  const [message, setMessage] = useState('Verifying your email address...');
  const [verifiedUser, setVerifiedUser] = useState<UserProfile | null>(null);
  const started = useRef(false);

  useEffect(() => {
    // Verification tokens are single-use: ask once per screen.
    if (started.current) return;
    started.current = true;
    const token = tokenFromPath(currentPath(), '/verify-email/');
    if (!token) {
      setPhase('error');
      setMessage(NO_TOKEN_MESSAGE);
      return;
    }
    void (async () => {
      try {
        const answer = await api.verifyEmail(token);
        if (!isVerificationSuccess(answer)) {
          setPhase('error');
          setMessage(
            answer?.message || 'Email verification failed. The link may be invalid or expired.',
          );
          return;
        }
        if (session.getAccessToken()) {
          try {
            auth.updateUser(await api.getProfile());
          } catch {
            if (answer.user) auth.updateUser(answer.user);
          }
        }
        setVerifiedUser(answer.user ?? null);
        setMessage(answer.message || 'Your email has been successfully verified!');
        setPhase('success');
        navigate('/verify-email', { replace: true });
      } catch (error) {
        console.error('Email verification error:', error);
        const text = error instanceof Error && error.message ? error.message : null;
        setPhase('error');
        setMessage(text ?? 'An error occurred while verifying your email. Please try again.');
      }
    })();
  }, []);

  const texts = TEXTS[phase];
  return (
    <AuthLayout>
      <header class="auth-heading">
        <h1>Email Verification</h1>
        <p class="muted">{texts.subtitle}</p>
      </header>
      <div class="auth-status" data-state={phase}>
        {phase === 'loading' && <Spinner />}
        {phase === 'success' && (
          <CheckCircleIcon size={40} class="status-icon status-icon-success" />
        )}
        {phase === 'error' && <XCircleIcon size={40} class="status-icon status-icon-error" />}
        <h2>{texts.title}</h2>
        <p>{message}</p>
        {phase === 'success' && (
          <>
            {verifiedUser && (
              <div class="verified-box">
                <div class="verified-box-head">
                  <span>Email Address</span>
                  <span class="badge badge-success">Verified</span>
                </div>
                <p class="verified-email">{verifiedUser.email}</p>
              </div>
            )}
            {auth.isAuthenticated ? (
              <button
                type="button"
                class="button button-primary button-wide"
                onClick={() => navigate('/track')}
              >
                Go to Dashboard
              </button>
            ) : (
              <button
                type="button"
                class="button button-primary button-wide"
                onClick={() => navigate('/signin')}
              >
                Continue to Sign In
              </button>
            )}
          </>
        )}
        {phase === 'error' && (
          <>
            <div class="button-stack">
              <button
                type="button"
                class="button button-primary button-wide"
                onClick={() => navigate('/signup')}
              >
                Try Signing Up Again
              </button>
              <button
                type="button"
                class="button button-outline button-wide"
                onClick={() => navigate('/')}
              >
                Back to Home
              </button>
            </div>
            <div class="help-text">
              <p>If you continue to have issues, please check that:</p>
              <ul>
                <li>The verification link is not expired</li>
                <li>You're using the most recent verification email</li>
                <li>Your email address is correct</li>
              </ul>
            </div>
          </>
        )}
      </div>
    </AuthLayout>
  );
}
