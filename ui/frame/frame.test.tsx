import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LocalKeys } from '../services/storageKeys';
import { SessionExpiredError } from '../services/apiErrors';
import { createDialogRegistry } from './DialogProvider';
import { ErrorBoundary } from './ErrorBoundary';
import { GlobalErrorHandler } from './GlobalErrorHandler';
import { PageVisibilityProvider } from './PageVisibilityProvider';
import { RootLayout } from './RootLayout';
import * as router from './router';
import { matchRoute, ROUTES } from './routes';
import { entryLabel, isEntryActive, SIDEBAR_ENTRIES, sidebarShown } from './sidebarEntries';
import { ThemeProvider, useTheme } from './ThemeProvider';
import { ToastProvider, useToast } from './ToastProvider';
import { sampleUser, testServices, tokenExpiringIn } from '../services/auth/testing';
import { getClientServices } from '../services/clientServices';

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = '';
  document.documentElement.removeAttribute('data-fullscreen');
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  cleanup();
  delete window.__PLENTA_SHELL__;
  vi.useRealTimers();
});

describe('route map', () => {
  it.each([
    '/signin',
    '/signup',
    '/forgot-password',
    '/reset-password',
    '/reset-password/tok',
    '/verify-email',
    '/verify-email/tok',
    '/track',
    '/statistics',
    '/statistics/details',
    '/history',
    '/daily',
    '/weekly',
    '/monthly',
    '/profile',
    '/settings',
    '/settings/general',
    '/settings/notifications',
    '/settings/downloads',
    '/settings/areas',
    '/settings/activities',
    '/settings/pomodoro',
    '/settings/help',
    '/settings/developer',
    '/floating-panel',
  ])('%s has a screen of its own', (path) => {
    expect(matchRoute(path)).not.toBe(ROUTES[0]);
  });

  it.each(['/', '/pomodoro', '/nowhere', '/track/extra', '/settings/unknown'])(
    '%s ends at the start route',
    (path) => {
      expect(matchRoute(path).path).toBe('/');
    },
  );
});

describe('sidebar rules', () => {
  it.each([
    ['/settings/general', 'Settings'],
    ['/weekly', 'Statistics'],
    ['/statistics/details', 'Statistics'],
    ['/track', 'Track'],
    ['/history', 'History'],
  ])('on %s "%s" is highlighted', (path, label) => {
    expect(
      SIDEBAR_ENTRIES.filter((entry) => isEntryActive(entry, path)).map((e) => e.label),
    ).toEqual([label]);
  });

  it('names the service-bound entries as unavailable while offline', () => {
    expect(SIDEBAR_ENTRIES.map((entry) => entryLabel(entry, false))).toEqual([
      'Track',
      'History — not available offline',
      'Statistics — not available offline',
      'Settings',
      'Profile',
    ]);
    expect(SIDEBAR_ENTRIES.map((entry) => entryLabel(entry, true))).toEqual(
      SIDEBAR_ENTRIES.map((e) => e.label),
    );
  });

  const shownBase = {
    inShell: true,
    initializing: false,
    signedIn: true,
    path: '/track',
    fullscreen: false,
  };
  it.each([
    ['all conditions hold', {}, true],
    ['in a browser', { inShell: false }, false],
    ['while the check runs', { initializing: true }, false],
    ['signed out', { signedIn: false }, false],
    ['on the floating panel', { path: '/floating-panel' }, false],
    ['during onboarding', { path: '/onboarding/step' }, false],
    ['in full-window mode', { fullscreen: true }, false],
  ])('is shown when %s: %s', (_name, change, shown) => {
    expect(sidebarShown({ ...shownBase, ...change })).toBe(shown);
  });
});

describe('theme', () => {
  function ThemeProbe() {
    const { theme, resolvedTheme, setTheme } = useTheme();
    return (
      <button
        data-testid="theme"
        onClick={() => setTheme(resolvedTheme === 'dark' ? 'light' : 'dark')}
      >
        {theme}/{resolvedTheme}
      </button>
    );
  }

  function fakeDesktopPreference(dark: boolean) {
    const listeners = new Set<() => void>();
    const query = {
      matches: dark,
      addEventListener: (_: string, fn: () => void) => listeners.add(fn),
      removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
    };
    vi.spyOn(window, 'matchMedia').mockImplementation(() => query as unknown as MediaQueryList);
    return (next: boolean) => {
      query.matches = next;
      listeners.forEach((fn) => fn());
    };
  }

  it('follows the desktop while "system" is chosen, and the button leaves "system"', async () => {
    const setDesktopDark = fakeDesktopPreference(true);
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId('theme').textContent).toBe('system/dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    act(() => setDesktopDark(false));
    expect(screen.getByTestId('theme').textContent).toBe('system/light');
    expect(document.documentElement.classList.contains('light')).toBe(true);
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    act(() => setDesktopDark(true));
    fireEvent.click(screen.getByTestId('theme'));
    expect(screen.getByTestId('theme').textContent).toBe('light/light');
    expect(localStorage.getItem(LocalKeys.theme)).toBe('light');
    expect(document.documentElement.style.colorScheme).toBe('light');
  });

  it('takes a change made in another window', () => {
    fakeDesktopPreference(false);
    localStorage.setItem(LocalKeys.theme, 'bogus');
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId('theme').textContent).toBe('system/light');
    localStorage.setItem(LocalKeys.theme, 'dark');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: LocalKeys.theme, newValue: 'dark' }));
    });
    expect(screen.getByTestId('theme').textContent).toBe('dark/dark');
  });
});

describe('error handling', () => {
  function Broken(): null {
    throw new Error('render failure');
  }

  it('replaces the page with the error screen, and "Sign In" clears the session and reloads sign-in', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const load = vi.spyOn(router, 'loadPage').mockImplementation(() => undefined);
    for (const key of [
      LocalKeys.accessToken,
      LocalKeys.refreshToken,
      LocalKeys.userData,
      LocalKeys.socialAccount,
      LocalKeys.theme,
    ]) {
      localStorage.setItem(key, 'x');
    }
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith(
      'ErrorBoundary caught an error:',
      expect.any(Error),
      expect.any(String),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(load).toHaveBeenCalledWith('/signin');
    expect(Object.keys(localStorage)).toEqual([LocalKeys.theme]);
  });

  it('still reloads sign-in when clearing the session fails', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const load = vi.spyOn(router, 'loadPage').mockImplementation(() => undefined);
    render(
      <ErrorBoundary
        clearSession={() => {
          throw new Error('storage locked');
        }}
      >
        <Broken />
      </ErrorBoundary>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Sign In' }));
    expect(load).toHaveBeenCalledWith('/signin');
  });

  it('keeps the session-expired rejection out of the reports and logs others', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(<GlobalErrorHandler />);
    const expired = new Event('unhandledrejection', { cancelable: true }) as PromiseRejectionEvent;
    Object.defineProperty(expired, 'reason', { value: new SessionExpiredError() });
    window.dispatchEvent(expired);
    expect(expired.defaultPrevented).toBe(true);
    expect(error).not.toHaveBeenCalled();

    const other = new Event('unhandledrejection', { cancelable: true }) as PromiseRejectionEvent;
    const reason = new Error('boom');
    Object.defineProperty(other, 'reason', { value: reason });
    window.dispatchEvent(other);
    expect(other.defaultPrevented).toBe(false);
    expect(error).toHaveBeenCalledWith('Unhandled promise rejection:', reason);
  });
});

describe('page visibility', () => {
  it('marks the root while the document is hidden and applies the battery saver once', () => {
    localStorage.setItem(LocalKeys.reducedAnimations, 'true');
    let state: DocumentVisibilityState = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => state);
    const view = render(<PageVisibilityProvider />);
    const root = document.documentElement;
    expect(root.classList.contains('reduced-animations')).toBe(true);
    state = 'hidden';
    document.dispatchEvent(new Event('visibilitychange'));
    expect(root.classList.contains('page-hidden')).toBe(true);
    state = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    expect(root.classList.contains('page-hidden')).toBe(false);
    state = 'hidden';
    document.dispatchEvent(new Event('visibilitychange'));
    view.unmount();
    expect(root.classList.contains('page-hidden')).toBe(false);
  });
});

describe('toasts and dialogs', () => {
  it('stacks toasts newest last and removes each at its own time-out', () => {
    vi.useFakeTimers();
    function Trigger() {
      const { showToast } = useToast();
      return (
        <>
          <button onClick={() => showToast('first')}>a</button>
          <button onClick={() => showToast('second', 'error', 1000)}>b</button>
        </>
      );
    }
    render(
      <ToastProvider>
        <Trigger />
      </ToastProvider>,
    );
    fireEvent.click(screen.getByText('a'));
    fireEvent.click(screen.getByText('b'));
    const alerts = screen.getAllByRole('alert');
    expect(alerts.map((a) => [a.textContent, a.getAttribute('data-variant')])).toEqual([
      ['first', 'info'],
      ['second', 'error'],
    ]);
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toEqual(['first']);
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    expect(screen.queryAllByRole('alert')).toHaveLength(0);
  });

  it('closes the most recently opened dialog first', () => {
    const registry = createDialogRegistry();
    const closed: string[] = [];
    registry.register('a', () => closed.push('a'));
    const removeB = registry.register('b', () => closed.push('b'));
    registry.register('c', () => closed.push('c'));
    removeB();
    expect([
      registry.closeTopDialog(),
      registry.closeTopDialog(),
      registry.closeTopDialog(),
    ]).toEqual([true, true, false]);
    expect(closed).toEqual(['c', 'a']);
  });
});

describe('root layout', () => {
  // The window's own services talk to a service that is not there in unit tests:
  // every request answers "nothing running".
  beforeEach(() => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('null', { status: 200 })),
    );
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  function signedInStorage() {
    localStorage.setItem(LocalKeys.accessToken, tokenExpiringIn(600));
    localStorage.setItem(LocalKeys.refreshToken, 'r');
    localStorage.setItem(LocalKeys.userData, JSON.stringify(sampleUser));
  }

  it.each([
    ['with a valid session', true, '/track'],
    ['without a session', false, '/signin'],
  ])('the start route replaces itself %s', async (_name, signedIn, target) => {
    if (signedIn) signedInStorage();
    const before = window.history.length;
    render(<RootLayout authServices={testServices()} />);
    await waitFor(() => expect(window.location.pathname).toBe(target));
    expect(window.history.length).toBe(before);
  });

  it('in the shell shows the sidebar with the page padded, and hides both in full-window mode', async () => {
    signedInStorage();
    const setTheme = vi.fn(async () => null);
    window.__PLENTA_SHELL__ = {
      invoke: async () => null,
      currentWindow: () => ({ setTheme }),
    } as never;
    window.history.replaceState(null, '', '/settings/general');
    const { container } = render(<RootLayout authServices={testServices()} />);
    const settings = await screen.findByRole('link', { name: 'Settings' });
    expect(settings.getAttribute('aria-current')).toBe('page');
    expect(container.querySelector('.app-shell.with-sidebar')).not.toBeNull();
    expect(setTheme).toHaveBeenCalledWith('light');

    document.documentElement.setAttribute('data-fullscreen', 'true');
    await waitFor(() => expect(screen.queryByRole('navigation')).toBeNull());
    expect(container.querySelector('.app-shell.with-sidebar')).toBeNull();
    document.documentElement.removeAttribute('data-fullscreen');
    await screen.findByRole('navigation');
  });

  it('fades the service-bound entries while offline, and their links still work', async () => {
    signedInStorage();
    window.__PLENTA_SHELL__ = { invoke: async () => null };
    window.history.replaceState(null, '', '/track');
    const { connectivity } = getClientServices();
    render(<RootLayout authServices={testServices()} />);
    await screen.findByRole('navigation');
    act(() => connectivity.setForcedOffline(true));
    try {
      const history = await screen.findByRole('link', { name: 'History — not available offline' });
      expect(history.classList.contains('faded')).toBe(true);
      expect(screen.getByRole('link', { name: 'Settings' }).classList.contains('faded')).toBe(
        false,
      );
      fireEvent.click(history);
      await waitFor(() => expect(window.location.pathname).toBe('/history'));
    } finally {
      act(() => connectivity.setForcedOffline(false));
    }
    expect(await screen.findByRole('link', { name: 'History' })).toBeTruthy();
  });

  it('signs out from the sidebar and lands on sign-in', async () => {
    signedInStorage();
    window.__PLENTA_SHELL__ = { invoke: async () => null };
    window.history.replaceState(null, '', '/track');
    const services = testServices();
    render(<RootLayout authServices={services} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Sign Out' }));
    await waitFor(() => expect(window.location.pathname).toBe('/signin'));
    expect(services.api.logout).toHaveBeenCalledOnce();
    expect(await screen.findByRole('heading', { name: 'Sign In' })).toBeTruthy();
  });
});
