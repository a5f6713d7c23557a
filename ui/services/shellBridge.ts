// The one door from the interface to the native shell. Every operation is
// neutral outside the shell, so the same build runs in a plain browser.
import { useEffect, useState } from 'preact/hooks';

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
