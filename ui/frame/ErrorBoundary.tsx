import { Component, type ComponentChildren, type ErrorInfo } from 'preact';
import { SessionStore } from '../services/session';
import { WarningIcon } from './icons';
import { loadPage } from './router';

interface ErrorBoundaryProps {
  children?: ComponentChildren;
  /** Clears the stored session; defaults to the session store. */
  clearSession?: () => void;
}

/** Replaces the frame with an error screen when a page fails to render. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, { failed: boolean }> {
  override state = { failed: false };

  static override getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('ErrorBoundary caught an error:', error, info?.componentStack ?? '');
    this.setState({ failed: true });
  }

  private signInAgain = () => {
    try {
      (this.props.clearSession ?? (() => new SessionStore().clearTokens()))();
    } catch {
      // The full page load below still gives a clean start.
    }
    // A full load also resets this boundary and every provider.
    loadPage('/signin');
  };

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div class="error-screen" role="alert">
        <div class="error-screen-body">
          <WarningIcon size={48} class="status-icon status-icon-error" />
          <h1>Something went wrong</h1>
          <p class="muted">An unexpected error occurred. Please try signing in again.</p>
          <button
            type="button"
            class="button button-primary button-wide"
            onClick={this.signInAgain}
          >
            Sign In
          </button>
        </div>
      </div>
    );
  }
}
