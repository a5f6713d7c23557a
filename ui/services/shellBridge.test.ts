import { renderHook, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createShellWindow,
  currentShellWindow,
  getShellWindow,
  invokeShell,
  isInShell,
  isLinuxHost,
  isMacHost,
  listenShell,
  NOT_IN_SHELL,
  resetShellBridgeForTests,
  roundPanelCorners,
  startAtLogin,
  syncFloatingPanelPref,
  useTrayAvailable,
  type ShellGlobal,
} from './shellBridge';

type Invoke = ShellGlobal['invoke'];

// Installs a bridge object whose invoke answers through `answer`, counting reads of the global.
function installShell(answer: Invoke) {
  const invoke = vi.fn(answer);
  const shell: ShellGlobal = { invoke };
  let reads = 0;
  Object.defineProperty(window, '__PLENTA_SHELL__', {
    configurable: true,
    get() {
      reads += 1;
      return shell;
    },
  });
  return { invoke, reads: () => reads };
}

function removeShell() {
  Object.defineProperty(window, '__PLENTA_SHELL__', {
    configurable: true,
    writable: true,
    value: undefined,
  });
  delete window.__PLENTA_SHELL__;
}

function setUserAgent(value: string) {
  vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(value);
}

beforeEach(() => {
  removeShell();
  resetShellBridgeForTests();
});

afterEach(() => {
  removeShell();
});

describe('isInShell', () => {
  it('follows the presence of the bridge object at call time', () => {
    expect(isInShell()).toBe(false);
    window.__PLENTA_SHELL__ = { invoke: async () => null };
    expect(isInShell()).toBe(true);
    delete window.__PLENTA_SHELL__;
    expect(isInShell()).toBe(false);
  });
});

describe('host detection', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', true, false],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15', false, true],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false, false],
  ])('%s', (agent, linux, mac) => {
    setUserAgent(agent);
    expect(isLinuxHost()).toBe(linux);
    expect(isMacHost()).toBe(mac);
  });
});

describe('invokeShell', () => {
  it('forwards name and arguments and shares one load between calls', async () => {
    const shell = installShell(async (command) => (command === 'tray_available' ? false : null));
    const first = invokeShell('tray_available');
    const second = invokeShell('set_floating_panel_pref', { enabled: true });
    await expect(first).resolves.toBe(false);
    await expect(second).resolves.toBeNull();
    await invokeShell('keep_panel_above_taskbar');
    expect(shell.reads()).toBe(1);
    expect(shell.invoke.mock.calls).toEqual([
      ['tray_available', {}],
      ['set_floating_panel_pref', { enabled: true }],
      ['keep_panel_above_taskbar', {}],
    ]);
  });

  it('passes a rejection through unchanged, as a plain string', async () => {
    installShell(() => Promise.reject('No OAuth server running'));
    const error = await invokeShell('wait_for_oauth_callback').catch((e: unknown) => e);
    expect(error).toBe('No OAuth server running');
    expect(error instanceof Error).toBe(false);
  });

  it('rejects outside the shell without throwing, and loads once the shell is there', async () => {
    let result: Promise<unknown> | undefined;
    expect(() => {
      result = invokeShell('tray_available');
    }).not.toThrow();
    await expect(result).rejects.toBe(NOT_IN_SHELL);
    installShell(async () => true);
    await expect(invokeShell('tray_available')).resolves.toBe(true);
  });
});

describe('mirroring into the shell', () => {
  it('syncFloatingPanelPref sends the flag and swallows failures', async () => {
    const shell = installShell(() => Promise.reject('disk full'));
    await expect(syncFloatingPanelPref(true)).resolves.toBeUndefined();
    expect(shell.invoke).toHaveBeenCalledWith('set_floating_panel_pref', { enabled: true });
  });

  it('syncFloatingPanelPref does nothing outside the shell', async () => {
    await expect(syncFloatingPanelPref(false)).resolves.toBeUndefined();
  });

  it('roundPanelCorners asks for radius 12 only on macOS', async () => {
    const shell = installShell(async () => null);
    setUserAgent('Mozilla/5.0 (X11; Linux x86_64)');
    await roundPanelCorners();
    expect(shell.invoke).not.toHaveBeenCalled();
    setUserAgent('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');
    await roundPanelCorners();
    expect(shell.invoke).toHaveBeenCalledWith('round_panel_corners', { radius: 12 });
  });
});

describe('useTrayAvailable', () => {
  it('answers true outside the shell without asking', () => {
    const { result } = renderHook(() => useTrayAvailable());
    expect(result.current).toBe(true);
  });

  it('asks the shell once per page load for every user', async () => {
    const shell = installShell(async () => false);
    const one = renderHook(() => useTrayAvailable());
    const two = renderHook(() => useTrayAvailable());
    await waitFor(() => expect(one.result.current).toBe(false));
    await waitFor(() => expect(two.result.current).toBe(false));
    const three = renderHook(() => useTrayAvailable());
    await waitFor(() => expect(three.result.current).toBe(false));
    expect(shell.invoke).toHaveBeenCalledTimes(1);
  });

  it('counts a failed call as a tray being there', async () => {
    const shell = installShell(() => Promise.reject('bus gone'));
    const { result } = renderHook(() => useTrayAvailable());
    await waitFor(() => expect(shell.invoke).toHaveBeenCalled());
    await Promise.resolve();
    expect(result.current).toBe(true);
  });
});

describe('neutral answers outside the shell', () => {
  it('events, windows and start at login', async () => {
    const unlisten = await listenShell('oauth-webview-callback', () => undefined);
    expect(() => unlisten()).not.toThrow();
    expect(currentShellWindow()).toBeNull();
    expect(await getShellWindow('main')).toBeNull();
    await expect(createShellWindow('floating-panel', {})).rejects.toBe(NOT_IN_SHELL);
    expect(await startAtLogin.isEnabled()).toBe(false);
    await expect(startAtLogin.enable()).rejects.toBe(NOT_IN_SHELL);
  });
});
