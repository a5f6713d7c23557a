import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { isSessionExpired } from '../services/apiErrors';

/**
 * The session's end is already being handled (sign-in opens), so its error is
 * kept out of the page's error reports; other unhandled rejections are logged.
 */
export function GlobalErrorHandler({ children }: { children?: ComponentChildren }) {
  useEffect(() => {
    const onRejection = (event: PromiseRejectionEvent) => {
      if (isSessionExpired(event.reason)) {
        event.preventDefault();
        return;
      }
      console.error('Unhandled promise rejection:', event.reason);
    };
    const onError = (event: ErrorEvent) => {
      if (isSessionExpired(event.error)) event.preventDefault();
    };
    window.addEventListener('unhandledrejection', onRejection);
    window.addEventListener('error', onError);
    return () => {
      window.removeEventListener('unhandledrejection', onRejection);
      window.removeEventListener('error', onError);
    };
  }, []);
  return <>{children}</>;
}
