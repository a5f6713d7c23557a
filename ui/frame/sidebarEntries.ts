export interface SidebarEntry {
  label: string;
  target: string;
  /** Highlighted while the route starts with one of these. */
  activeOn: string[];
  needsService: boolean;
}

export const SIDEBAR_ENTRIES: SidebarEntry[] = [
  { label: 'Track', target: '/track', activeOn: ['/track'], needsService: false },
  { label: 'History', target: '/history', activeOn: ['/history'], needsService: true },
  {
    label: 'Statistics',
    target: '/statistics',
    activeOn: ['/statistics', '/daily', '/weekly', '/monthly'],
    needsService: true,
  },
  { label: 'Settings', target: '/settings', activeOn: ['/settings'], needsService: false },
  { label: 'Profile', target: '/profile', activeOn: ['/profile'], needsService: false },
];

export const OFFLINE_SUFFIX = ' — not available offline';

export function isEntryActive(entry: SidebarEntry, path: string): boolean {
  return entry.activeOn.some((prefix) => path.startsWith(prefix));
}

export function entryLabel(entry: SidebarEntry, displayOnline: boolean): string {
  return entry.needsService && !displayOnline ? entry.label + OFFLINE_SUFFIX : entry.label;
}

/** Routes that run without the desktop navigation. */
const ROUTES_WITHOUT_SIDEBAR = ['/onboarding', '/floating-panel'];

export function sidebarShown(options: {
  inShell: boolean;
  initializing: boolean;
  signedIn: boolean;
  path: string;
  fullscreen: boolean;
}): boolean {
  return (
    options.inShell &&
    !options.initializing &&
    options.signedIn &&
    !ROUTES_WITHOUT_SIDEBAR.some((prefix) => options.path.startsWith(prefix)) &&
    !options.fullscreen
  );
}
