import type { ComponentChildren, ComponentType } from 'preact';
import { useState } from 'preact/hooks';
import { useAuth } from '../services/auth/AuthProvider';
import { isInShell } from '../services/shellBridge';
import { useDisplayOnline } from './connectivity';
import { Dialog } from './Dialog';
import {
  ChartIcon,
  HistoryIcon,
  InfoIcon,
  Logo,
  MoonIcon,
  OfflineIcon,
  SettingsIcon,
  SignOutIcon,
  SunIcon,
  TimerIcon,
  TomatoIcon,
  UserIcon,
} from './icons';
import { useTrackingRunning } from '../tracking/TimeTrackingProvider';
import { AboutBlock, usePomodoroButton, useUpdateAvailable } from './pendingParts';
import { Link, useLocation } from './router';
import { entryLabel, isEntryActive, SIDEBAR_ENTRIES, sidebarShown } from './sidebarEntries';
import { useTheme } from './ThemeProvider';
import { Tooltip } from './Tooltip';
import { useFullscreenFlag } from './useFullscreenFlag';

const ENTRY_ICONS: Record<string, ComponentType<{ size?: number }>> = {
  '/track': TimerIcon,
  '/history': HistoryIcon,
  '/statistics': ChartIcon,
  '/settings': SettingsIcon,
  '/profile': UserIcon,
};

/** Whether the desktop sidebar is on screen; the app shell pads the page by its width then. */
export function useSidebarShown(): boolean {
  const { isInitializing, isAuthenticated, user } = useAuth();
  const path = useLocation();
  const fullscreen = useFullscreenFlag();
  return sidebarShown({
    inShell: isInShell(),
    initializing: isInitializing,
    signedIn: isAuthenticated && user !== null,
    path,
    fullscreen,
  });
}

export function DesktopSidebar() {
  const shown = useSidebarShown();
  if (!shown) return null;
  return <SidebarColumn />;
}

function SidebarColumn() {
  const { user, logout } = useAuth();
  const { resolvedTheme, setTheme } = useTheme();
  const path = useLocation();
  const online = useDisplayOnline();
  const trackingRunning = useTrackingRunning();
  const pomodoro = usePomodoroButton();
  const updateAvailable = useUpdateAvailable();
  const [aboutOpen, setAboutOpen] = useState(false);

  return (
    <nav class="desktop-sidebar" aria-label="Main">
      <Link href="/track" class="sidebar-logo" aria-label="Plenta">
        <Logo size={32} />
      </Link>
      <div class="sidebar-entries">
        {SIDEBAR_ENTRIES.map((entry) => {
          const Icon = ENTRY_ICONS[entry.target] ?? TimerIcon;
          const label = entryLabel(entry, online);
          const faded = entry.needsService && !online;
          const active = isEntryActive(entry, path);
          return (
            <Tooltip key={entry.target} label={label}>
              <Link
                href={entry.target}
                class={`sidebar-button${active ? ' active' : ''}${faded ? ' faded' : ''}`}
                aria-label={label}
                aria-current={active ? 'page' : undefined}
                data-entry={entry.label}
              >
                <Icon size={20} />
                {entry.target === '/track' && trackingRunning && (
                  <span class="pulse-dot pulse-dot-red" />
                )}
                {faded && <OfflineIcon size={10} class="offline-mark" />}
              </Link>
            </Tooltip>
          );
        })}
        {user?.pomodoro_enabled && pomodoro && (
          <Tooltip label="Pomodoro">
            <button
              type="button"
              class={`sidebar-button${pomodoro.active ? ' pomodoro-active' : ''}`}
              aria-label="Pomodoro"
              onClick={pomodoro.toggle}
            >
              <TomatoIcon size={20} />
              {pomodoro.active && <span class="pulse-dot pulse-dot-orange" />}
            </button>
          </Tooltip>
        )}
      </div>
      <div class="sidebar-bottom">
        <Tooltip label="Theme">
          <button
            type="button"
            class="sidebar-button"
            aria-label="Theme"
            data-testid="theme-button"
            onClick={() => setTheme(resolvedTheme === 'dark' ? 'light' : 'dark')}
          >
            {resolvedTheme === 'dark' ? <SunIcon size={20} /> : <MoonIcon size={20} />}
          </button>
        </Tooltip>
        <Tooltip label={updateAvailable ? 'Update available' : 'About'}>
          <button
            type="button"
            class="sidebar-button"
            aria-label={updateAvailable ? 'Update available' : 'About'}
            onClick={() => setAboutOpen(true)}
          >
            <InfoIcon size={20} />
            {updateAvailable && <span class="dot dot-blue" />}
          </button>
        </Tooltip>
        <Tooltip label="Sign Out">
          <button
            type="button"
            class="sidebar-button"
            aria-label="Sign Out"
            onClick={() => void logout()}
          >
            <SignOutIcon size={20} />
          </button>
        </Tooltip>
      </div>
      <Dialog
        id="about"
        open={aboutOpen}
        onClose={() => setAboutOpen(false)}
        title={
          <span class="about-title">
            <Logo size={24} /> Plenta
          </span>
        }
      >
        <AboutBlock />
      </Dialog>
    </nav>
  );
}

export function DesktopAppShell({ children }: { children?: ComponentChildren }) {
  const shown = useSidebarShown();
  return <div class={shown ? 'app-shell with-sidebar' : 'app-shell'}>{children}</div>;
}
