// The one door from the interface to the native shell. Every operation is
// neutral outside the shell, so the same build runs in a plain browser.
import { useEffect, useState } from 'preact/hooks';
import { readLocal, writeLocal } from './storage';
import { LocalKeys } from './storageKeys';

export type Unlisten = () => void;

/** What a listener receives; `payload` holds the JSON the emitter sent. */
export interface ShellEvent<T = unknown> {
  event: string;
  windowLabel: string;
  payload: T;
}

/** A close request of the current window; the page may veto it. */
export interface CloseRequest {
  preventDefault(): void;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface ShellWindow {
  readonly label: string;
  hide(): Promise<void>;
  show(): Promise<void>;
  minimize(): Promise<void>;
  unminimize(): Promise<void>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  setFocus(): Promise<void>;
  /** Like the title-bar button: the window's page may veto. */
  close(): Promise<void>;
  destroy(): Promise<void>;
  /** Logical pixels. */
  setSize(width: number, height: number): Promise<void>;
  /** Logical pixels. */
  setPosition(x: number, y: number): Promise<void>;
  innerSize(): Promise<PhysicalSize>;
  outerPosition(): Promise<PhysicalPosition>;
  scaleFactor(): Promise<number>;
  isVisible(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  startDragging(): Promise<void>;
  setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>;
  setFullscreen(fullscreen: boolean): Promise<void>;
  setDecorations(decorations: boolean): Promise<void>;
  setTitle(title: string): Promise<void>;
  setTheme(theme: 'light' | 'dark' | null): Promise<void>;
  /** Only for the current window. */
  onMoved(handler: (event: ShellEvent<PhysicalPosition>) => void): Promise<Unlisten>;
  /** Only for the current window. While subscribed, the shell leaves closing to the page. */
  onCloseRequested(handler: (request: CloseRequest) => void | Promise<void>): Promise<Unlisten>;
}

/** Options of a web-view window; `url` is a page of the interface, e.g. "floating-panel.html". */
export interface WindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  center?: boolean;
  resizable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  focus?: boolean;
  visible?: boolean;
  maximized?: boolean;
  fullscreen?: boolean;
  shadow?: boolean;
}

/** The bridge object the shell injects into its pages. */
export interface ShellGlobal {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen?(event: string, handler: (event: ShellEvent) => void): Promise<Unlisten>;
  emit?(event: string, payload?: unknown): Promise<void>;
  emitTo?(label: string, event: string, payload?: unknown): Promise<void>;
  currentWindow?(): ShellWindow;
  getWindow?(label: string): Promise<ShellWindow | null>;
  /** Resolves once the window exists; rejects with the shell's text when it could not be made. */
  createWindow?(label: string, options: WindowOptions): Promise<ShellWindow>;
  autostart?: {
    isEnabled(): Promise<boolean>;
    enable(): Promise<void>;
    disable(): Promise<void>;
  };
}

declare global {
  interface Window {
    __PLENTA_SHELL__?: ShellGlobal;
  }
}

/** Result of `wait_for_oauth_callback`. */
export interface OAuthCallbackResult {
  code: string;
  redirect_uri: string;
}

/** Every native command, with its arguments and result. */
export interface ShellCommands {
  open_url: { args: { url: string }; result: null };
  tray_available: { args: Record<string, never>; result: boolean };
  start_oauth_server: { args: Record<string, never>; result: number };
  wait_for_oauth_callback: { args: Record<string, never>; result: OAuthCallbackResult };
  open_oauth_webview: {
    args: { url: string; redirectPrefix: string; label: string; title: string };
    result: null;
  };
  set_floating_panel_pref: { args: { enabled: boolean }; result: null };
  keep_panel_above_taskbar: { args: Record<string, never>; result: null };
  round_panel_corners: { args: { radius: number }; result: null };
}

export const NOT_IN_SHELL = 'Not running in the desktop shell';
export const PANEL_CORNER_RADIUS = 12;

/** True exactly when the shell's bridge object is on the page; read at call time. */
export function isInShell(): boolean {
  return typeof window !== 'undefined' && window.__PLENTA_SHELL__ !== undefined;
}

function userAgent(): string {
  return typeof navigator === 'undefined' ? '' : navigator.userAgent;
}

export function isLinuxHost(): boolean {
  return userAgent().includes('Linux');
}

export function isMacHost(): boolean {
  return userAgent().includes('Macintosh');
}

let apiLoad: Promise<ShellGlobal> | null = null;

// One shared load for every caller; a failed load (no shell yet) is tried again next time.
function loadShellApi(): Promise<ShellGlobal> {
  if (!apiLoad) {
    const load = Promise.resolve().then(() => {
      const api = window.__PLENTA_SHELL__;
      if (!api) throw NOT_IN_SHELL;
      return api;
    });
    apiLoad = load;
    load.catch(() => {
      if (apiLoad === load) apiLoad = null;
    });
  }
  return apiLoad;
}

/** Calls a native command. Never throws: failures arrive as a rejection (a plain string). */
export function invokeShell<K extends keyof ShellCommands>(
  command: K,
  args?: ShellCommands[K]['args'],
): Promise<ShellCommands[K]['result']>;
export function invokeShell<T = unknown>(
  command: string,
  args?: Record<string, unknown>,
): Promise<T>;
export function invokeShell(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return loadShellApi().then((api) => api.invoke(command, args));
}

function bridge(): ShellGlobal | undefined {
  return window.__PLENTA_SHELL__;
}

/** Subscribes to a shell event. Outside the shell nothing ever arrives. */
export async function listenShell<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<Unlisten> {
  const api = bridge();
  if (!api?.listen) return () => undefined;
  return api.listen(event, handler as (event: ShellEvent) => void);
}

/** Sends an event to every shell window, or to the one labelled `target`. */
export async function emitShell(event: string, payload?: unknown, target?: string): Promise<void> {
  const api = bridge();
  if (!api) return;
  if (target !== undefined) await api.emitTo?.(target, event, payload);
  else await api.emit?.(event, payload);
}

/** The window this page runs in, or null outside the shell. */
export function currentShellWindow(): ShellWindow | null {
  return bridge()?.currentWindow?.() ?? null;
}

export async function getShellWindow(label: string): Promise<ShellWindow | null> {
  const api = bridge();
  if (!api?.getWindow) return null;
  return api.getWindow(label);
}

export async function createShellWindow(
  label: string,
  options: WindowOptions,
): Promise<ShellWindow> {
  const api = bridge();
  if (!api?.createWindow) throw NOT_IN_SHELL;
  return api.createWindow(label, options);
}

export const startAtLogin = {
  async isEnabled(): Promise<boolean> {
    return (await bridge()?.autostart?.isEnabled()) ?? false;
  },
  async enable(): Promise<void> {
    const api = bridge();
    if (!api?.autostart) throw NOT_IN_SHELL;
    await api.autostart.enable();
  },
  async disable(): Promise<void> {
    const api = bridge();
    if (!api?.autostart) throw NOT_IN_SHELL;
    await api.autostart.disable();
  },
};

/** Mirrors the panel preference into the shell's file; a missing shell feature must not break the page. */
export async function syncFloatingPanelPref(enabled: boolean): Promise<void> {
  if (!isInShell()) return;
  try {
    await invokeShell('set_floating_panel_pref', { enabled });
  } catch {
    // Mirroring state into the shell never fails visibly.
  }
}

export async function roundPanelCorners(): Promise<void> {
  if (!isInShell() || !isMacHost()) return;
  try {
    await invokeShell('round_panel_corners', { radius: PANEL_CORNER_RADIUS });
  } catch {
    // Square corners are an acceptable fallback.
  }
}

let trayAnswer: Promise<boolean> | null = null;

// Asked at most once per page load; a failed call counts as "a tray exists".
function trayAvailableAnswer(): Promise<boolean> {
  trayAnswer ??= invokeShell('tray_available').then(
    (value) => (typeof value === 'boolean' ? value : true),
    () => true,
  );
  return trayAnswer;
}

/** Whether the desktop shows tray icons; true until the shell says otherwise. */
export function useTrayAvailable(): boolean {
  const [available, setAvailable] = useState(true);
  useEffect(() => {
    if (!isInShell()) return;
    let mounted = true;
    void trayAvailableAnswer().then((value) => {
      if (mounted) setAvailable(value);
    });
    return () => {
      mounted = false;
    };
  }, []);
  return available;
}

/** Forgets the shared load and the tray answer, as a new page load would. */
export function resetShellBridgeForTests(): void {
  apiLoad = null;
  trayAnswer = null;
}

// ---------------------------------------------------------------------------
// Floating panel and main window management. Every failure is swallowed: a
// missing shell feature must never break the page.

export const FLOATING_PANEL_LABEL = 'floating-panel';
export const MAIN_WINDOW_LABEL = 'main';
export const FLOATING_PANEL_CHANGED_EVENT = 'floating-panel-changed';
export const CLOSE_TO_TRAY_CHANGED_EVENT = 'close-to-tray-changed';

/** Panel geometry in logical pixels; the margin is a transparent frame for the card's shadow. */
export const PANEL_GEOMETRY = {
  margin: 14,
  macMargin: 0,
  headerHeight: 44,
  cardWidth: 320,
  expandedCardHeight: 380,
  rightDistance: 24,
  topDistance: 64,
  macBottomDistance: 12,
  dragThreshold: 4,
  positionTolerance: 4,
  positionSaveDelayMs: 200,
} as const;

export interface PanelSize {
  margin: number;
  width: number;
  collapsedHeight: number;
  expandedHeight: number;
}

export function panelSize(mac = isMacHost()): PanelSize {
  const margin = mac ? PANEL_GEOMETRY.macMargin : PANEL_GEOMETRY.margin;
  return {
    margin,
    width: PANEL_GEOMETRY.cardWidth + 2 * margin,
    collapsedHeight: PANEL_GEOMETRY.headerHeight + 2 * margin,
    expandedHeight: PANEL_GEOMETRY.expandedCardHeight + 2 * margin,
  };
}

export interface ScreenArea {
  workLeft: number;
  workTop: number;
  workWidth: number;
  workHeight: number;
  screenWidth: number;
  screenHeight: number;
}

function positive(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined;
}

function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The screen's work area as the page sees it, with the documented defaults. */
export function readScreenArea(): ScreenArea {
  const s = (typeof window !== 'undefined' ? window.screen : undefined) as
    (Screen & { availLeft?: number; availTop?: number }) | undefined;
  const screenHeight = positive(s?.height) ?? 1080;
  const workWidth = positive(s?.availWidth) ?? 1280;
  return {
    workLeft: finite(s?.availLeft) ?? 0,
    workTop: finite(s?.availTop) ?? 0,
    workWidth,
    workHeight: positive(s?.availHeight) ?? screenHeight,
    screenWidth: positive(s?.width) ?? workWidth,
    screenHeight,
  };
}

export interface PanelPosition {
  x: number;
  y: number;
}

/** The saved collapsed-panel position, used only when both members are numbers. */
export function readSavedPanelPosition(): PanelPosition | null {
  const text = readLocal(LocalKeys.floatingPanelPosition);
  if (!text) return null;
  try {
    const value = JSON.parse(text) as Partial<PanelPosition> | null;
    if (typeof value?.x === 'number' && typeof value.y === 'number')
      return { x: value.x, y: value.y };
  } catch {
    // An unreadable position is the same as none.
  }
  return null;
}

export function saveFloatingPanelPosition(x: number, y: number): void {
  writeLocal(
    LocalKeys.floatingPanelPosition,
    JSON.stringify({ x: Math.round(x), y: Math.round(y) }),
  );
}

/** Where a new panel opens: the saved place or the top-right corner, kept on the screen. */
export function panelStartPosition(
  area: ScreenArea,
  saved: PanelPosition | null,
  mac = isMacHost(),
): PanelPosition {
  const size = panelSize(mac);
  const x = saved?.x ?? area.workLeft + area.workWidth - size.width - PANEL_GEOMETRY.rightDistance;
  const y =
    saved?.y ??
    (mac
      ? area.workTop + area.workHeight - size.collapsedHeight - PANEL_GEOMETRY.macBottomDistance
      : area.workTop + PANEL_GEOMETRY.topDistance);
  const maxX = mac
    ? area.workLeft + area.workWidth - size.width
    : area.workLeft + area.screenWidth - size.width;
  const maxY = mac
    ? area.workTop + area.workHeight - size.collapsedHeight
    : area.workTop + area.screenHeight - size.collapsedHeight;
  return {
    x: Math.min(Math.max(x, area.workLeft), maxX),
    y: Math.min(Math.max(y, area.workTop), maxY),
  };
}

async function ignoreFailure(operation: () => Promise<unknown> | undefined): Promise<void> {
  try {
    await operation();
  } catch {
    // Window management mirrors state; the page carries on without it.
  }
}

export async function openFloatingPanel(): Promise<void> {
  if (!isInShell()) return;
  try {
    const existing = await getShellWindow(FLOATING_PANEL_LABEL);
    if (existing) {
      await ignoreFailure(() => existing.show());
      return;
    }
    const mac = isMacHost();
    const size = panelSize(mac);
    const target = panelStartPosition(readScreenArea(), readSavedPanelPosition(), mac);
    const panel = await createShellWindow(FLOATING_PANEL_LABEL, {
      url: 'floating-panel.html',
      title: 'Plenta',
      width: size.width,
      height: size.collapsedHeight,
      minWidth: size.width,
      minHeight: size.collapsedHeight,
      x: target.x,
      y: target.y,
      resizable: isLinuxHost(),
      decorations: false,
      transparent: !mac,
      alwaysOnTop: true,
      skipTaskbar: true,
      focus: false,
      shadow: mac,
    });
    await ignoreFailure(() => panel.setAlwaysOnTop(true));
    // Window managers may ignore the initial position.
    const scale = await panel.scaleFactor();
    const outer = await panel.outerPosition();
    const tolerance = PANEL_GEOMETRY.positionTolerance;
    if (
      Math.abs(outer.x / scale - target.x) > tolerance ||
      Math.abs(outer.y / scale - target.y) > tolerance
    ) {
      await panel.setPosition(target.x, target.y);
    }
  } catch {
    // A panel that cannot be created is tried again on the controller's next change.
  }
}

export async function closeFloatingPanel(): Promise<void> {
  if (!isInShell()) return;
  await ignoreFailure(async () => (await getShellWindow(FLOATING_PANEL_LABEL))?.close());
}

/** Brings the main window back, recreating it when it was closed. */
export async function showMainWindow(): Promise<void> {
  if (!isInShell()) return;
  try {
    const main = await getShellWindow(MAIN_WINDOW_LABEL);
    if (main) {
      await ignoreFailure(() => main.unminimize());
      await ignoreFailure(() => main.show());
      await ignoreFailure(() => main.setFocus());
      return;
    }
    await createShellWindow(MAIN_WINDOW_LABEL, {
      url: 'index.html',
      title: 'Plenta',
      width: 1200,
      height: 800,
      minWidth: 800,
      minHeight: 600,
      center: true,
      resizable: true,
    });
  } catch {
    // Nothing more to do from the panel.
  }
}

// ---------------------------------------------------------------------------
// Device preferences shared by all windows: local storage plus an in-window event.

/** The settings screen reads the stored value at once; a controller starts off and reads it when mounted. */
export type PreferenceVariant = 'settings' | 'controller';

function readFlag(key: string): boolean {
  return readLocal(key) === 'true';
}

function usePreferenceFlag(
  key: string,
  changedEvent: string,
  variant: PreferenceVariant,
  onMountedValue?: (value: boolean) => void,
): [boolean, (flag: boolean) => void] {
  const [enabled, setLocal] = useState(() => (variant === 'settings' ? readFlag(key) : false));
  useEffect(() => {
    const stored = readFlag(key);
    setLocal(stored);
    onMountedValue?.(stored);
    const onStorage = (event: StorageEvent) => {
      if (event.key === key || event.key === null) setLocal(readFlag(key));
    };
    const onChanged = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (typeof detail === 'boolean') setLocal(detail);
    };
    window.addEventListener('storage', onStorage);
    window.addEventListener(changedEvent, onChanged);
    return () => {
      window.removeEventListener('storage', onStorage);
      window.removeEventListener(changedEvent, onChanged);
    };
    // The key and event are fixed per hook; the mount callback is read once.
  }, [key, changedEvent]);
  const set = (flag: boolean) => {
    setLocal(flag);
    writeLocal(key, flag ? 'true' : 'false');
    window.dispatchEvent(new CustomEvent(changedEvent, { detail: flag }));
  };
  return [enabled, set];
}

export interface FloatingPanelPreference {
  enabled: boolean;
  setEnabled(flag: boolean): void;
  toggle(): void;
}

export function useFloatingPanelEnabled(
  variant: PreferenceVariant = 'settings',
): FloatingPanelPreference {
  const [enabled, set] = usePreferenceFlag(
    LocalKeys.floatingPanelEnabled,
    FLOATING_PANEL_CHANGED_EVENT,
    variant,
    // The native file follows local storage at every page load.
    variant === 'controller' ? (value) => void syncFloatingPanelPref(value) : undefined,
  );
  const setEnabled = (flag: boolean) => {
    set(flag);
    void syncFloatingPanelPref(flag);
  };
  return {
    enabled,
    setEnabled,
    toggle: () => setEnabled(!readFlag(LocalKeys.floatingPanelEnabled)),
  };
}

export interface CloseToTrayPreference {
  enabled: boolean;
  setEnabled(flag: boolean): void;
}

export function useCloseToTrayEnabled(
  variant: PreferenceVariant = 'settings',
): CloseToTrayPreference {
  const [enabled, setEnabled] = usePreferenceFlag(
    LocalKeys.closeToTrayEnabled,
    CLOSE_TO_TRAY_CHANGED_EVENT,
    variant,
  );
  return { enabled, setEnabled };
}
