import { useEffect } from 'preact/hooks';
import { useAuth } from '../services/auth/AuthProvider';
import { navigate } from './router';
import { Spinner } from './Spinner';

/** Stands in for a screen that is not built yet, inside the frame. */
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <main class="page placeholder-page" data-testid="placeholder-page">
      <h1>{title}</h1>
      <p class="muted">This screen is on its way.</p>
    </main>
  );
}

/** "/track" until the track screen lands: signed-out visitors go to sign-in. */
export function TrackPlaceholder() {
  const { isInitializing, isAuthenticated, isLoading } = useAuth();
  useEffect(() => {
    if (!isInitializing && !isLoading && !isAuthenticated) navigate('/signin', { replace: true });
  }, [isInitializing, isLoading, isAuthenticated]);
  if (isInitializing || isLoading) {
    return (
      <div class="centred-status" role="status">
        <Spinner />
        <p>Loading...</p>
      </div>
    );
  }
  if (!isAuthenticated) return null;
  return <PlaceholderPage title="Track" />;
}
