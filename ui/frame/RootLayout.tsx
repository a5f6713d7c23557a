import { Fragment } from 'preact';
import { AuthProvider } from '../services/auth/AuthProvider';
import type { AuthServices } from '../services/auth/authServices';
import { GoogleProvider } from '../services/auth/GoogleProvider';
import { ResendVerificationProvider } from '../services/auth/ResendVerificationProvider';
import { DesktopAppShell, DesktopSidebar } from './DesktopSidebar';
import { DialogProvider } from './DialogProvider';
import { ErrorBoundary } from './ErrorBoundary';
import { GlobalErrorHandler } from './GlobalErrorHandler';
import { PageVisibilityProvider } from './PageVisibilityProvider';
import {
  CloseToTrayController,
  FloatingPanelController,
  PomodoroOverlay,
  PomodoroProvider,
  TimezoneMismatchBanner,
} from './pendingParts';
import { TimeTrackingProvider } from '../tracking/TimeTrackingProvider';
import { useLocation } from './router';
import { matchRoute } from './routes';
import { ShellThemeSync } from './ShellThemeSync';
import { ThemeProvider } from './ThemeProvider';
import { ToastProvider } from './ToastProvider';

function CurrentPage() {
  const route = matchRoute(useLocation());
  // One key per route: a guard's memory of the signed-in user belongs to its screen.
  return <Fragment key={route.path}>{route.render()}</Fragment>;
}

/**
 * The frame of every page. The nesting order matters: inner providers use outer
 * ones (tracking needs the signed-in state, the pomodoro engine needs tracking).
 */
export function RootLayout({ authServices }: { authServices?: AuthServices }) {
  return (
    <ThemeProvider>
      <GlobalErrorHandler>
        <PageVisibilityProvider>
          <GoogleProvider>
            <AuthProvider services={authServices}>
              <TimeTrackingProvider>
                <PomodoroProvider>
                  <ToastProvider>
                    <ResendVerificationProvider>
                      <DialogProvider>
                        <ErrorBoundary>
                          <ShellThemeSync />
                          <FloatingPanelController />
                          <CloseToTrayController />
                          <DesktopSidebar />
                          <DesktopAppShell>
                            <TimezoneMismatchBanner />
                            <CurrentPage />
                          </DesktopAppShell>
                          <PomodoroOverlay />
                        </ErrorBoundary>
                      </DialogProvider>
                    </ResendVerificationProvider>
                  </ToastProvider>
                </PomodoroProvider>
              </TimeTrackingProvider>
            </AuthProvider>
          </GoogleProvider>
        </PageVisibilityProvider>
      </GlobalErrorHandler>
    </ThemeProvider>
  );
}
