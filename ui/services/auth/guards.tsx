import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { navigate } from '../../frame/router';
import { Spinner } from '../../frame/Spinner';
import { useAuth } from './AuthProvider';

function CentredSpinner({ label }: { label: string }) {
  return (
    <div class="centred-status" role="status">
      <Spinner />
      <p>{label}</p>
    </div>
  );
}

/** Screens for visitors without a session: a signed-in user is sent to `target`. */
export function GuestOnly({
  target = '/track',
  children,
}: {
  target?: string;
  children?: ComponentChildren;
}) {
  const { isInitializing, isAuthenticated } = useAuth();
  useEffect(() => {
    if (!isInitializing && isAuthenticated) navigate(target, { replace: true });
  }, [isInitializing, isAuthenticated, target]);
  if (isInitializing) return <CentredSpinner label="Loading..." />;
  if (isAuthenticated) return null;
  return <>{children}</>;
}

/** Where a signed-in-only screen sends a visitor without a session. */
export function signedOutTarget(seenSignedIn: boolean, sessionEndReason: string): string {
  return seenSignedIn && sessionEndReason !== 'deleted' ? '/signin' : '/signup';
}

/** Screens that need a session. A sign-out leads to sign-in, a deleted account to sign-up. */
export function RequireAuth({ children }: { children?: ComponentChildren }) {
  const { isInitializing, isAuthenticated, sessionEndReason } = useAuth();
  const seenSignedIn = useRef(false);
  if (isAuthenticated) seenSignedIn.current = true;
  useEffect(() => {
    if (!isInitializing && !isAuthenticated) {
      navigate(signedOutTarget(seenSignedIn.current, sessionEndReason), { replace: true });
    }
  }, [isInitializing, isAuthenticated, sessionEndReason]);
  if (isInitializing) return <CentredSpinner label="Loading your dashboard..." />;
  if (!isAuthenticated) return null;
  return <>{children}</>;
}
