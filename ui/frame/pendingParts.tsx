// Places in the frame for parts that later work fills in: the pomodoro engine and overlay, the floating-panel and
// close-to-tray controllers, the time-zone banner and the update check. Each is
// neutral until its real component replaces it here.
import type { ComponentChildren } from 'preact';
import { APP_VERSION } from '../services/config';

export function PomodoroProvider({ children }: { children?: ComponentChildren }) {
  return <>{children}</>;
}

export function FloatingPanelController() {
  return null;
}

export function CloseToTrayController() {
  return null;
}

export function TimezoneMismatchBanner() {
  return null;
}

export function PomodoroOverlay() {
  return null;
}

/** The sidebar's pomodoro button; null while no pomodoro engine runs in this window. */
export function usePomodoroButton(): { active: boolean; toggle(): void } | null {
  return null;
}

/** Whether the update check found a newer desktop version. */
export function useUpdateAvailable(): boolean {
  return false;
}

export function AboutBlock() {
  return (
    <div class="about-block">
      <p>Personal time tracking app for managing your daily activities across life areas.</p>
      <p class="muted">Version {APP_VERSION}</p>
    </div>
  );
}
