// The route map of the desktop application. Screens that are not built yet
// show a placeholder inside the frame.
import type { JSX } from 'preact';
import { ForgotPasswordScreen } from '../services/auth/ForgotPasswordScreen';
import { GuestOnly, RequireAuth } from '../services/auth/guards';
import { ResetPasswordScreen } from '../services/auth/ResetPasswordScreen';
import { SignInScreen } from '../services/auth/SignInScreen';
import { SignUpScreen } from '../services/auth/SignUpScreen';
import { VerifyEmailScreen } from '../services/auth/VerifyEmailScreen';
import { PlaceholderPage } from './PlaceholderPage';
import { TrackScreen } from '../tracking/track/TrackScreen';
import { StartRoute } from './StartRoute';

export interface RouteEntry {
  path: string;
  /** Also serves every path below `path` (a token segment). */
  withTail?: boolean;
  render(): JSX.Element;
}

const signedIn = (title: string) => () => (
  <RequireAuth>
    <PlaceholderPage title={title} />
  </RequireAuth>
);

export const SETTINGS_SECTIONS: [string, string][] = [
  ['general', 'General'],
  ['notifications', 'Notifications'],
  ['downloads', 'Downloads'],
  ['areas', 'Life Areas'],
  ['activities', 'Activities'],
  ['pomodoro', 'Pomodoro'],
  ['help', 'Help & About'],
  ['developer', 'Developer'],
];

export const ROUTES: RouteEntry[] = [
  { path: '/', render: () => <StartRoute /> },
  {
    path: '/signin',
    render: () => (
      <GuestOnly target="/track">
        <SignInScreen />
      </GuestOnly>
    ),
  },
  {
    path: '/signup',
    render: () => (
      <GuestOnly target="/track">
        <SignUpScreen />
      </GuestOnly>
    ),
  },
  {
    path: '/forgot-password',
    render: () => (
      <GuestOnly target="/track">
        <ForgotPasswordScreen />
      </GuestOnly>
    ),
  },
  {
    path: '/reset-password',
    withTail: true,
    render: () => (
      <GuestOnly target="/">
        <ResetPasswordScreen />
      </GuestOnly>
    ),
  },
  { path: '/verify-email', withTail: true, render: () => <VerifyEmailScreen /> },
  { path: '/track', render: () => <TrackScreen /> },
  { path: '/statistics', render: signedIn('Statistics') },
  { path: '/statistics/details', render: signedIn('Statistics details') },
  { path: '/history', render: signedIn('History') },
  { path: '/daily', render: signedIn('Daily view') },
  { path: '/weekly', render: signedIn('Weekly view') },
  { path: '/monthly', render: signedIn('Monthly view') },
  { path: '/profile', render: signedIn('Profile') },
  { path: '/settings', render: signedIn('Settings') },
  ...SETTINGS_SECTIONS.map(([segment, title]) => ({
    path: `/settings/${segment}`,
    render: signedIn(title),
  })),
  { path: '/floating-panel', render: () => <PlaceholderPage title="Floating panel" /> },
];

function normalise(path: string): string {
  return path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
}

/**
 * The route serving `path`. A path of no route ends at the start route, as the
 * shell serves the start page for every address without a page of its own.
 */
export function matchRoute(path: string): RouteEntry {
  const wanted = normalise(path || '/');
  for (const route of ROUTES) {
    if (wanted === route.path) return route;
    if (route.withTail && wanted.startsWith(route.path + '/')) return route;
  }
  return ROUTES[0]!;
}
