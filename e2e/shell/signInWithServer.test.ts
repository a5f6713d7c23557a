// The real `plenta` with its embedded interface against a real plenta-server: the
// start page reaches sign-in, and sign-up from the shell's private origin crosses to
// the service over http and lands inside the frame.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type PlentaServer } from '../lib/server';
import { plentaBinary, startShellDriver, type ShellDriver } from '../lib/shellSession';
import { type Session, waitFor } from '../lib/webdriver';

// Slow machines need a while for a first page load in a fresh web process.
const LOAD_TIMEOUT_MS = 45_000;

let server: PlentaServer;
let shell: ShellDriver;

beforeAll(async () => {
  server = await startServer({ args: ['--insecure-fast-password-hashing'] });
  shell = await startShellDriver('plenta-shell-signin-');
});

afterAll(async () => {
  await shell?.stop();
  await server?.stop();
});

async function elementCommand(
  session: Session,
  css: string,
  command: 'click' | 'value',
  body: unknown = {},
): Promise<void> {
  const element = await waitFor(
    async () => {
      try {
        return await session.findElement(css);
      } catch {
        return undefined;
      }
    },
    `element ${css}`,
    LOAD_TIMEOUT_MS,
  );
  const res = await fetch(
    `${shell.driver.url}/session/${session.id}/element/${element}/${command}`,
    {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(body),
    },
  );
  if (!res.ok) throw new Error(`${command} on ${css}: ${res.status} ${await res.text()}`);
}

const click = (session: Session, css: string) => elementCommand(session, css, 'click');
const type = (session: Session, css: string, text: string) =>
  elementCommand(session, css, 'value', { text });

/** Waits until the page is at `path`; on a timeout, says where it is instead. */
async function reachPath(session: Session, path: string): Promise<void> {
  let last = '';
  try {
    await waitFor(
      async () => {
        last = await session.execute<string>('return location.href');
        return new URL(last).pathname === path || undefined;
      },
      path,
      LOAD_TIMEOUT_MS,
    );
  } catch {
    const shown = await session
      .execute<string>('return document.body ? document.body.innerText.slice(0, 300) : ""')
      .catch(() => '');
    throw new Error(`did not reach ${path}; at ${last}, showing: ${shown}`);
  }
}

describe('the desktop shell with its service', () => {
  it('opens on sign-in, signs up against the service and signs out again', async () => {
    const session = await shell.driver.newSession(plentaBinary);
    try {
      // The main window loads its own start page; the start route gives its history entry away.
      await reachPath(session, '/signin');
      expect(
        await session.execute('return { origin: location.origin, entries: history.length }'),
      ).toEqual({ origin: 'plenta://localhost', entries: 1 });

      // The developer override points the interface at this test's service; it is read at
      // start-up, so the page starts again (navigating waits for the new document's load).
      await session.execute(
        `localStorage.setItem('qz_dev_mode', 'true');
         localStorage.setItem('qz_dev_api_url', arguments[0]);`,
        server.baseURL,
      );
      await session.navigate('plenta://localhost/');
      await reachPath(session, '/signin');
      await click(session, 'a[href="/signup"]');
      await reachPath(session, '/signup');

      const email = `shell.${Date.now()}@example.org`;
      await type(session, '#email', email);
      await type(session, '#password', 'correct horse battery');
      await type(session, '#confirm-password', 'correct horse battery');
      await click(session, 'button[type="submit"]');
      await reachPath(session, '/track');

      // Inside the frame, with the desktop sidebar, signed in with the service's tokens.
      await waitFor(
        () =>
          session.execute<boolean>(
            `const nav = document.querySelector('nav[aria-label="Main"]');
             return !!nav && nav.getBoundingClientRect().width > 0 &&
               nav.querySelector('a[aria-current="page"]')?.getAttribute('href') === '/track';`,
          ),
        'the sidebar with Track as the current entry',
        LOAD_TIMEOUT_MS,
      );
      // Every later call carries the bearer token, so its preflight must pass from here too.
      const profile = await session.run<{ status: number; email?: string }>(
        `const res = await fetch(args[0] + 'auth/profile/', { headers: {
           Authorization: 'Bearer ' + localStorage.getItem('access_token'),
           'X-Client-Type': 'linux', 'X-Client-Version': '0' } });
         return { status: res.status, email: (await res.json()).user?.email };`,
        server.baseURL,
      );
      expect(profile).toEqual({ status: 200, email });
      // The account exists on this test's service, not on whatever else may listen on the
      // default address: its verification mail is in this server's outbox.
      const mail = await waitFor(
        () => server.outbox().find((text) => text.includes(`To: ${email}`)),
        'the verification mail',
      );
      expect(mail).toContain('/verify-email/');

      await click(session, 'button[aria-label="Sign Out"]');
      await reachPath(session, '/signin');
      expect(await session.execute("return localStorage.getItem('access_token')")).toBeNull();
    } finally {
      await session.delete().catch(() => {});
    }
  });
});
