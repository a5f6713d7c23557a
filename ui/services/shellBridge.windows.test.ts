import { act, renderHook, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  openFloatingPanel,
  panelStartPosition,
  readSavedPanelPosition,
  resetShellBridgeForTests,
  saveFloatingPanelPosition,
  showMainWindow,
  useCloseToTrayEnabled,
  useFloatingPanelEnabled,
  type ScreenArea,
  type ShellGlobal,
  type ShellWindow,
} from './shellBridge';
import { LocalKeys } from './storageKeys';

const fullHd: ScreenArea = {
  workLeft: 0,
  workTop: 0,
  workWidth: 1920,
  workHeight: 1080,
  screenWidth: 1920,
  screenHeight: 1080,
};

// A window whose operations are recorded in one shared log.
function fakeWindow(label: string, log: string[], outer = { x: 0, y: 0 }): ShellWindow {
  const op =
    (name: string) =>
    async (...args: unknown[]) => {
      log.push([`${label}.${name}`, ...args.map(String)].join(' '));
    };
  return {
    label,
    hide: op('hide'),
    show: op('show'),
    minimize: op('minimize'),
    unminimize: op('unminimize'),
    maximize: op('maximize'),
    unmaximize: op('unmaximize'),
    setFocus: op('setFocus'),
    close: op('close'),
    destroy: op('destroy'),
    setSize: op('setSize'),
    setPosition: op('setPosition'),
    innerSize: async () => ({ width: 0, height: 0 }),
    outerPosition: async () => outer,
    scaleFactor: async () => 1,
    isVisible: async () => true,
    isMinimized: async () => false,
    startDragging: op('startDragging'),
    setAlwaysOnTop: op('setAlwaysOnTop'),
    setFullscreen: op('setFullscreen'),
    setDecorations: op('setDecorations'),
    setTitle: op('setTitle'),
    setTheme: op('setTheme'),
    onMoved: async () => () => undefined,
    onCloseRequested: async () => () => undefined,
  };
}

function installShell(windows: Record<string, ShellWindow>, log: string[], outer = { x: 0, y: 0 }) {
  const invoke = vi.fn(async () => null);
  const createWindow = vi.fn(async (label: string, options: unknown) => {
    log.push(`create ${label}`);
    windows[label] = fakeWindow(label, log, outer);
    void options;
    return windows[label]!;
  });
  const shell: ShellGlobal = {
    invoke,
    getWindow: async (label) => windows[label] ?? null,
    createWindow,
  };
  window.__PLENTA_SHELL__ = shell;
  return { invoke, createWindow };
}

beforeEach(() => {
  localStorage.clear();
  resetShellBridgeForTests();
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (X11; Linux x86_64)');
});

afterEach(() => {
  delete window.__PLENTA_SHELL__;
});

describe('panel position', () => {
  it.each([
    ['first opening goes to the top-right corner', null, false, { x: 1548, y: 64 }],
    ['a saved place off the screen is clamped', { x: 5000, y: -30 }, false, { x: 1572, y: 0 }],
    ['a saved place on the screen is kept', { x: 300, y: 400 }, false, { x: 300, y: 400 }],
    ['on macOS it opens near the bottom-right', null, true, { x: 1576, y: 1024 }],
  ])('%s', (_name, saved, mac, expected) => {
    expect(panelStartPosition(fullHd, saved, mac)).toEqual(expected);
  });

  it('stores rounded positions and ignores unusable ones', () => {
    saveFloatingPanelPosition(10.4, 20.6);
    expect(localStorage.getItem(LocalKeys.floatingPanelPosition)).toBe('{"x":10,"y":21}');
    expect(readSavedPanelPosition()).toEqual({ x: 10, y: 21 });
    for (const bad of ['not json', '{"x":"1","y":2}', '{"x":1}', 'null']) {
      localStorage.setItem(LocalKeys.floatingPanelPosition, bad);
      expect(readSavedPanelPosition()).toBeNull();
    }
  });
});

describe('panel and main window', () => {
  it('opens the panel with its settings and moves it where the window manager did not', async () => {
    const log: string[] = [];
    const { createWindow } = installShell({}, log, { x: 0, y: 0 });
    await openFloatingPanel();
    const [label, options] = createWindow.mock.calls[0]!;
    expect(label).toBe('floating-panel');
    expect(options).toMatchObject({
      url: 'floating-panel.html',
      title: 'Plenta',
      width: 348,
      height: 72,
      minWidth: 348,
      minHeight: 72,
      resizable: true,
      decorations: false,
      transparent: true,
      alwaysOnTop: true,
      skipTaskbar: true,
      focus: false,
      shadow: false,
    });
    const { x, y } = options as { x: number; y: number };
    expect(log).toEqual([
      'create floating-panel',
      'floating-panel.setAlwaysOnTop true',
      `floating-panel.setPosition ${x} ${y}`,
    ]);
  });

  it('shows an existing panel instead of opening a second one', async () => {
    const log: string[] = [];
    const { createWindow } = installShell(
      { 'floating-panel': fakeWindow('floating-panel', log) },
      log,
    );
    await openFloatingPanel();
    expect(createWindow).not.toHaveBeenCalled();
    expect(log).toEqual(['floating-panel.show']);
  });

  it('brings the main window back, or recreates it', async () => {
    const log: string[] = [];
    const windows: Record<string, ShellWindow> = { main: fakeWindow('main', log) };
    const { createWindow } = installShell(windows, log);
    await showMainWindow();
    expect(log).toEqual(['main.unminimize', 'main.show', 'main.setFocus']);
    delete windows.main;
    await showMainWindow();
    expect(createWindow).toHaveBeenCalledWith('main', {
      url: 'index.html',
      title: 'Plenta',
      width: 1200,
      height: 800,
      minWidth: 800,
      minHeight: 600,
      center: true,
      resizable: true,
    });
  });

  it('swallows every failure of the shell', async () => {
    window.__PLENTA_SHELL__ = {
      invoke: async () => null,
      getWindow: () => Promise.reject('no windows here'),
      createWindow: () => Promise.reject('cannot'),
    };
    await expect(openFloatingPanel()).resolves.toBeUndefined();
    await expect(showMainWindow()).resolves.toBeUndefined();
  });
});

describe('device preferences', () => {
  it('setEnabled stores the flag, tells the window and mirrors it into the shell', async () => {
    const { invoke } = installShell({}, []);
    const settings = renderHook(() => useFloatingPanelEnabled());
    const other = renderHook(() => useFloatingPanelEnabled());
    act(() => settings.result.current.setEnabled(true));
    expect(localStorage.getItem('floating-panel-enabled')).toBe('true');
    expect(other.result.current.enabled).toBe(true);
    await waitFor(() =>
      expect(invoke).toHaveBeenCalledWith('set_floating_panel_pref', { enabled: true }),
    );
    act(() => other.result.current.toggle());
    expect(settings.result.current.enabled).toBe(false);
    expect(localStorage.getItem('floating-panel-enabled')).toBe('false');
  });

  it('follows changes made in other windows', () => {
    const { result } = renderHook(() => useCloseToTrayEnabled());
    expect(result.current.enabled).toBe(false);
    localStorage.setItem(LocalKeys.closeToTrayEnabled, 'true');
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: LocalKeys.closeToTrayEnabled }));
    });
    expect(result.current.enabled).toBe(true);
  });

  it('the controller variant reads the flag when mounted and syncs the native file', async () => {
    localStorage.setItem(LocalKeys.floatingPanelEnabled, 'true');
    const { invoke } = installShell({}, []);
    const { result } = renderHook(() => useFloatingPanelEnabled('controller'));
    await waitFor(() => expect(result.current.enabled).toBe(true));
    await waitFor(() =>
      expect(invoke).toHaveBeenCalledWith('set_floating_panel_pref', { enabled: true }),
    );
  });

  it('anything but "true" means off', () => {
    localStorage.setItem(LocalKeys.floatingPanelEnabled, 'yes');
    const { result } = renderHook(() => useFloatingPanelEnabled());
    expect(result.current.enabled).toBe(false);
  });
});
