// The real `plenta`, driven through WebKitWebDriver: serving, the command bridge, shared
// storage between windows and close requests.
import { readFile, realpath } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  invokeCommand,
  openMainWindow,
  plentaBinary,
  startShellDriver,
  type ShellDriver,
  waitForBridge,
} from '../lib/shellSession';
import { type Session, waitFor } from '../lib/webdriver';

describe('plenta under WebDriver', () => {
  let shell: ShellDriver;
  let session: Session;
  let mainHandle: string;

  const invoke = (command: string, args?: unknown) => invokeCommand(session, command, args);

  const bridgeReady = () => waitForBridge(session);

  beforeAll(async () => {
    shell = await startShellDriver('plenta-shell-e2e-');
    ({ session, mainHandle } = await openMainWindow(shell.driver));
  });

  afterAll(async () => {
    await session?.delete().catch(() => {});
    await shell?.stop();
  });

  it('serves the embedded interface from the private origin, with the bridge', async () => {
    const page = await session.execute<Record<string, unknown>>(`return {
      protocol: location.protocol, host: location.host, secure: window.isSecureContext,
      inShell: typeof window.__PLENTA_SHELL__ === 'object' && typeof window.__PLENTA_SHELL__.invoke === 'function',
      label: window.__PLENTA_SHELL__.currentWindow().label }`);
    expect(page).toEqual({
      protocol: 'plenta:',
      host: 'localhost',
      secure: true,
      inShell: true,
      label: 'main',
    });

    const served = await session.run<Array<[number, string | null, boolean]>>(`
      const index = await (await fetch('/index.html')).text();
      const out = [];
      for (const path of ['/manifest.json', '/', '/no/such/route']) {
        const res = await fetch(path);
        const text = await res.text();
        out.push([res.status, res.headers.get('content-type'), text === index]);
      }
      return out;`);
    expect(served).toEqual([
      [200, 'application/json', false],
      [200, 'text/html', true],
      [200, 'text/html', true],
    ]);
  });

  it('set_floating_panel_pref writes "1" and "0" into the preference file', async () => {
    const file = join(shell.home, 'config', 'io.plenta.app', 'floating-panel-enabled');
    expect(await invoke('set_floating_panel_pref', { enabled: true })).toEqual({ resolved: null });
    expect(await readFile(file, 'utf8')).toBe('1');
    expect(await invoke('set_floating_panel_pref', { enabled: false })).toEqual({ resolved: null });
    expect(await readFile(file, 'utf8')).toBe('0');
  });

  it('answers the commands that always resolve', async () => {
    const tray = await invoke('tray_available');
    expect(tray).toHaveProperty('resolved');
    expect(typeof (tray as { resolved: unknown }).resolved).toBe('boolean');
    expect(await invoke('keep_panel_above_taskbar')).toEqual({ resolved: null });
    expect(await invoke('round_panel_corners', { radius: 12 })).toEqual({ resolved: null });
  });

  it('rejects bad calls with a plain string that says what is wrong', async () => {
    const cases: Array<[string, unknown, string]> = [
      ['set_floating_panel_pref', {}, 'missing required argument `enabled`'],
      ['set_floating_panel_pref', { enabled: 'yes' }, 'argument `enabled` must be a boolean'],
      ['open_url', {}, 'missing required argument `url`'],
      ['open_url', { url: 42 }, 'argument `url` must be a string'],
      ['open_url', { url: 'file:///etc/passwd' }, 'only http, https and mailto'],
      ['round_panel_corners', { radius: '12' }, 'argument `radius` must be a number'],
      ['no_such_command', {}, 'unknown command `no_such_command`'],
      ['window:no_such_operation', {}, 'not allowed'],
    ];
    for (const [command, args, text] of cases) {
      const outcome = await invoke(command, args);
      expect(outcome, command).toMatchObject({ type: 'string' });
      expect((outcome as { rejected: string }).rejected, command).toContain(text);
    }
  });

  it('moves, resizes, hides and shows the current window', async () => {
    const result = await session.run<Record<string, unknown>>(`
      const shell = window.__PLENTA_SHELL__;
      const win = shell.currentWindow();
      const moves = [];
      const off = await win.onMoved((e) => moves.push(e.payload));
      const scale = await win.scaleFactor();
      await win.setPosition(40, 60);
      const deadline = Date.now() + 5000;
      while (!moves.some((m) => m.x === 40 * scale && m.y === 60 * scale) && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 20));
      off();
      const before = await win.outerPosition();
      await win.setSize(900, 700);
      await win.hide();
      const hidden = await win.isVisible();
      await win.show();
      const shown = await win.isVisible();
      const foreign = await shell.getWindow('no-such-window');
      return { moved: moves.at(-1), before, after: await win.outerPosition(), scale, hidden, shown, foreign };`);
    const scale = result.scale as number;
    expect(result).toMatchObject({
      moved: { x: 40 * scale, y: 60 * scale },
      before: { x: 40 * scale, y: 60 * scale },
      after: { x: 40 * scale, y: 60 * scale },
      hidden: false,
      shown: true,
      foreign: null,
    });
  });

  it('turns start at login on and off through the autostart file', async () => {
    const file = join(shell.home, '.config', 'autostart', 'Plenta.desktop');
    const state = () =>
      session.run<boolean>('return await window.__PLENTA_SHELL__.autostart.isEnabled()');
    expect(await state()).toBe(false);
    await session.run('await window.__PLENTA_SHELL__.autostart.enable()');
    expect(await state()).toBe(true);
    const entry = await readFile(file, 'utf8');
    expect(entry.split('\n')).toEqual([
      '[Desktop Entry]',
      'Type=Application',
      'Version=1.0',
      'Name=Plenta',
      'Comment=Plentastartup script',
      `Exec=${await realpath(plentaBinary)} `,
      'StartupNotify=false',
      'Terminal=false',
      '',
    ]);
    await session.run('await window.__PLENTA_SHELL__.autostart.disable()');
    expect(await state()).toBe(false);
  });

  it('shares local storage with a second window, which gets storage events and shell events', async () => {
    await session.run(`localStorage.clear(); localStorage.setItem('shared-key', 'from-main');
      await window.__PLENTA_SHELL__.createWindow('floating-panel', { url: 'index.html', width: 348, height: 200 });`);
    const panelHandle = await waitFor(async () => {
      const handles = await session.windowHandles();
      return handles.find((h) => h !== mainHandle);
    }, 'the second window to appear');
    await session.switchToWindow(panelHandle);
    await bridgeReady();
    expect(await session.execute("return localStorage.getItem('shared-key')")).toBe('from-main');
    await session.run(`window.__seen = [];
      addEventListener('storage', (e) => window.__seen.push(['storage', e.key, e.newValue]));
      await window.__PLENTA_SHELL__.listen('ping', (e) => window.__seen.push(['ping', e.payload]));
      await window.__PLENTA_SHELL__.currentWindow().onCloseRequested((e) => {
        window.__seen.push(['close']);
        e.preventDefault();
      });`);

    await session.switchToWindow(mainHandle);
    await session.run(`localStorage.setItem('shared-key', 'changed');
      await window.__PLENTA_SHELL__.emit('ping', { n: 1 });
      const panel = await window.__PLENTA_SHELL__.getWindow('floating-panel');
      await panel.close();`);

    await session.switchToWindow(panelHandle);
    const seen = await waitFor(async () => {
      const list = await session.execute<unknown[][]>('return window.__seen');
      return list.length >= 3 ? list : undefined;
    }, 'storage, ping and close events in the second window');
    expect(seen).toContainEqual(['storage', 'shared-key', 'changed']);
    expect(seen).toContainEqual(['ping', { n: 1 }]);
    expect(seen).toContainEqual(['close']);

    // The close was vetoed, so the window is still there.
    await session.switchToWindow(mainHandle);
    expect(
      await session.run(
        "return (await window.__PLENTA_SHELL__.getWindow('floating-panel')) !== null",
      ),
    ).toBe(true);
    await session.run(
      `await (await window.__PLENTA_SHELL__.getWindow('floating-panel')).destroy();`,
    );
    await waitFor(
      () =>
        session.run<boolean>(
          "return (await window.__PLENTA_SHELL__.getWindow('floating-panel')) === null",
        ),
      'the second window to go',
    );
  });

  describe('a remote page in a shell window', () => {
    let server: Server;
    let url: string;

    beforeAll(async () => {
      server = createServer((_req, res) => {
        res.writeHead(200, { 'content-type': 'text/html' });
        res.end('<!doctype html><title>remote</title><p>remote page</p>');
      });
      await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
      const address = server.address();
      url = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}/`;
    });

    afterAll(async () => {
      await session.navigate('plenta://localhost/');
      await new Promise((r) => server.close(r));
    });

    it('gets no bridge and cannot call commands', async () => {
      await session.navigate(url);
      await waitFor(
        () => session.execute<boolean>("return document.title === 'remote'"),
        'remote page',
      );
      expect(await session.execute('return typeof window.__PLENTA_SHELL__')).toBe('undefined');
      const direct = await session.run<string>(`
        const handler = window.webkit?.messageHandlers?.plenta;
        if (!handler) return 'no handler';
        return await handler.postMessage(JSON.stringify({ cmd: 'set_floating_panel_pref', args: { enabled: true } }));`);
      if (direct !== 'no handler') {
        expect(JSON.parse(direct)).toEqual({
          ok: false,
          error: 'this page is not allowed to call the shell',
        });
      }
    });
  });
});
