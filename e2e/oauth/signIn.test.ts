// Provider sign-in through the real `plenta`: the loopback listener answering a real HTTP
// request, and the sign-in window stopping at the redirect address.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  invokeCommand,
  openMainWindow,
  startShellDriver,
  type ShellDriver,
  waitForBridge,
} from '../lib/shellSession';
import { type Session, waitFor } from '../lib/webdriver';

const LOOPBACK = 'http://127.0.0.1:21849';
const SUCCESS_PAGE =
  "<html><body style='font-family:system-ui;text-align:center;padding-top:50px'>" +
  '<h2>Authentication successful!</h2><p>You can close this tab and return to Plenta.</p>' +
  '<script>window.close()</script></body></html>';

describe('provider sign-in in the shell', () => {
  let shell: ShellDriver;
  let session: Session;
  let mainHandle: string;

  const invoke = (command: string, args?: unknown) => invokeCommand(session, command, args);

  // Starts a wait in the page without awaiting it; `settledWait` collects its outcome.
  const beginWait = () =>
    session.run(`window.__wait = window.__PLENTA_SHELL__.invoke('wait_for_oauth_callback').then(
       (resolved) => ({ resolved, keys: Object.keys(resolved) }),
       (rejected) => ({ rejected, type: typeof rejected }));`);
  const settledWait = () => session.run<Record<string, unknown>>('return await window.__wait');

  const bridgeReady = () => waitForBridge(session);

  beforeAll(async () => {
    shell = await startShellDriver('plenta-oauth-e2e-');
    ({ session, mainHandle } = await openMainWindow(shell.driver));
  });

  afterAll(async () => {
    await session?.delete().catch(() => {});
    await shell?.stop();
  });

  describe('the loopback listener', () => {
    it('resolves a wait with the code the browser brings back, while other commands keep answering', async () => {
      expect(await invoke('start_oauth_server')).toEqual({ resolved: 21849 });
      await beginWait();

      // The wait blocks on its own thread: the GUI thread and other async commands still answer.
      expect(await invoke('keep_panel_above_taskbar')).toEqual({ resolved: null });
      expect(await invoke('tray_available')).toHaveProperty('resolved');
      expect(await session.run('return window.__PLENTA_SHELL__.currentWindow().label')).toBe(
        'main',
      );

      const browser = await fetch(`${LOOPBACK}/?code=4%2F0Ab-x%2By&scope=email`);
      expect(browser.status).toBe(200);
      expect(browser.headers.get('content-type')).toBe('text/html; charset=utf-8');
      expect(await browser.text()).toBe(SUCCESS_PAGE);

      expect(await settledWait()).toEqual({
        resolved: { code: '4/0Ab-x+y', redirect_uri: 'http://localhost:21849' },
        keys: ['code', 'redirect_uri'],
      });
    });

    it('rejects with plain strings: the provider error, a wait without a listener', async () => {
      expect(await invoke('start_oauth_server')).toEqual({ resolved: 21849 });
      await beginWait();
      const page = await (
        await fetch(`${LOOPBACK}/?error=access_denied&error_description=No+%3Cthanks%3E`)
      ).text();
      expect(page).toContain('<p>No &lt;thanks&gt;</p>');
      expect(await settledWait()).toEqual({ rejected: 'OAuth error: No <thanks>', type: 'string' });

      expect(await invoke('wait_for_oauth_callback')).toEqual({
        rejected: 'No OAuth server running',
        type: 'string',
      });
    });
  });

  describe('the sign-in window', () => {
    let provider: Server;
    let origin: string;
    const requests: string[] = [];

    // The provider: a page that does not navigate by itself, an authorise step that redirects
    // to the web site with a code, and the web site's callback page, which must never load.
    beforeAll(async () => {
      provider = createServer((req: IncomingMessage, res) => {
        requests.push(req.url ?? '');
        const path = (req.url ?? '').split('?')[0];
        if (path === '/authorize') {
          res.writeHead(302, { location: `${origin}/callback?code=c0de&state=s%20t` });
          res.end();
        } else {
          res.writeHead(200, { 'content-type': 'text/html' });
          res.end(`<!doctype html><title>${path}</title><p>${path}</p>`);
        }
      });
      await new Promise<void>((r) => provider.listen(0, '127.0.0.1', r));
      const address = provider.address();
      origin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
    });

    afterAll(async () => {
      await session.switchToWindow(mainHandle).catch(() => {});
      await new Promise((r) => provider.close(r));
    });

    it('refuses a bad address and a label in use with the error text', async () => {
      const bad = await invoke('open_oauth_webview', {
        url: 'not an address',
        redirectPrefix: `${origin}/callback`,
        label: 'apple-auth',
        title: 'Sign in',
      });
      expect(bad).toMatchObject({ type: 'string' });
      expect((bad as { rejected: string }).rejected).toContain('not absolute');
      const taken = await invoke('open_oauth_webview', {
        url: `${origin}/signin`,
        redirectPrefix: `${origin}/callback`,
        label: 'main',
        title: 'Sign in',
      });
      expect(taken).toMatchObject({ type: 'string' });
      expect((taken as { rejected: string }).rejected).toContain('main');
      expect(await session.windowHandles()).toEqual([mainHandle]);
    });

    it('reports the redirect address to every window, closes and never loads the redirect page', async () => {
      // A second window of our own hears the event as well.
      await session.run(
        `await window.__PLENTA_SHELL__.createWindow('floating-panel', { url: 'index.html', width: 348, height: 200 });`,
      );
      const panelHandle = await waitFor(async () => {
        const handles = await session.windowHandles();
        return handles.find((h) => h !== mainHandle);
      }, 'the second window');
      for (const handle of [panelHandle, mainHandle]) {
        await session.switchToWindow(handle);
        await bridgeReady();
        await session.run(`window.__redirects = [];
          await window.__PLENTA_SHELL__.listen('oauth-webview-callback', (e) => window.__redirects.push(e.payload));`);
      }

      expect(
        await invoke('open_oauth_webview', {
          url: `${origin}/signin`,
          redirectPrefix: `${origin}/callback`,
          label: 'apple-auth',
          title: 'Sign in with Apple',
        }),
      ).toEqual({ resolved: null });
      await waitFor(() => requests.includes('/signin') || undefined, 'the provider page to load');

      const signInHandle = await waitFor(async () => {
        const handles = await session.windowHandles();
        return handles.find((h) => h !== mainHandle && h !== panelHandle);
      }, 'the sign-in window');
      await session.switchToWindow(signInHandle);
      await waitFor(
        () => session.execute<boolean>("return document.title === '/signin'"),
        'the provider page',
      );
      const size = await session.execute<number[]>('return [innerWidth, innerHeight]');
      expect(size).toEqual([500, 700]);
      // The provider's page gets no bridge and no way to the shell's message handler.
      expect(
        await session.execute(
          'return [typeof window.__PLENTA_SHELL__, typeof window.webkit?.messageHandlers?.plenta]',
        ),
      ).toEqual(['undefined', 'undefined']);
      await session.execute("location.href = '/authorize'");

      const redirect = `${origin}/callback?code=c0de&state=s%20t`;
      for (const handle of [mainHandle, panelHandle]) {
        await session.switchToWindow(handle);
        expect(
          await waitFor(async () => {
            const seen = await session.execute<string[]>('return window.__redirects');
            return seen.length > 0 ? seen : undefined;
          }, 'the redirect event'),
        ).toEqual([redirect]);
      }

      await session.switchToWindow(mainHandle);
      await waitFor(
        () =>
          session.run<boolean>(
            "return (await window.__PLENTA_SHELL__.getWindow('apple-auth')) === null",
          ),
        'the sign-in window to close',
      );
      expect(await session.windowHandles()).not.toContain(signInHandle);
      expect(requests).toEqual(['/signin', '/authorize']);

      await session.run(
        `await (await window.__PLENTA_SHELL__.getWindow('floating-panel')).destroy();`,
      );
    });
  });
});
