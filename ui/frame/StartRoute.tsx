import { useEffect } from 'preact/hooks';
import { useAuth } from '../services/auth/AuthProvider';
import { navigate } from './router';

/** "/": waits for the start-up check, then gives its history entry to the right screen. */
export function StartRoute() {
  const { isInitializing, isAuthenticated } = useAuth();
  useEffect(() => {
    if (isInitializing) return;
    navigate(isAuthenticated ? '/track' : '/signin', { replace: true });
  }, [isInitializing, isAuthenticated]);
  return null;
}
