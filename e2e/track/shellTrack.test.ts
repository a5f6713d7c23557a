// The track screen in the real `plenta` under WebDriver: sign up, create an
// activity, start it from its tile and see the timer run; after the window is
// closed and the program started again, the running entry is still shown.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type PlentaServer } from '../lib/server';
import { Driver, type Session, waitFor } from '../lib/webdriver';

const binDir = process.env.PLENTA_BIN_DIR;
if (!binDir) throw new Error('PLENTA_BIN_DIR must point at the built binaries');

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

let server: PlentaServer;
let driver: Driver;
let home: string;

beforeAll(async () => {
  server = await startServer({ args: ['--insecure-fast-password-hashing'] });
  home = await mkdtemp(join(tmpdir(), 'plenta-track-shell-'));
  driver = await Driver.start({
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
  });
});

afterAll(async () => {
  await driver?.stop();
  await server?.stop();
  await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

/** A native WebDriver command on an element found by CSS. */
async function elementCommand(
  session: Session,
  css: string,
  command: 'click' | 'value',
  body: unknown = {},
): Promise<void> {
  const element = await waitFor(async () => {
    try {
      return await session.findElement(css);
    } catch {
      return undefined;
    }
  }, `element ${css}`);
  const res = await fetch(`${driver.url}/session/${session.id}/element/${element}/${command}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${command} on ${css}: ${res.status} ${await res.text()}`);
}

const click = (session: Session, css: string) => elementCommand(session, css, 'click');
const type = (session: Session, css: string, text: string) =>
  elementCommand(session, css, 'value', { text });

function until<T>(session: Session, script: string, what: string): Promise<T> {
  return waitFor(async () => (await session.execute<T | null>(script)) ?? undefined, what);
}

const tileState = (name: string) => `
  const button = document.querySelector('.tile-button[aria-label="${name}"]');
  if (!button) return null;
  return { pressed: button.getAttribute('aria-pressed'),
           time: button.querySelector('.tile-time')?.textContent ?? null };`;

describe('track screen in the desktop shell', () => {
  it('tracks from a tile, and shows the running entry again after a restart', async () => {
    let session = await driver.newSession(join(binDir, 'plenta'));
    await session.navigate('plenta://localhost/');
    await session.execute(
      `localStorage.setItem('qz_dev_mode', 'true'); localStorage.setItem('qz_dev_api_url', arguments[0]);`,
      server.baseURL,
    );
    await session.navigate('plenta://localhost/signup');
    await type(session, '#email', `shell.${Date.now()}@example.org`);
    await type(session, '#password', 'correct horse battery');
    await type(session, '#confirm-password', 'correct horse battery');
    await click(session, 'button[type="submit"]');
    await until(session, `return location.pathname === '/track' || null`, 'the track screen');

    await until(
      session,
      `return document.body.textContent.includes('No trackable activities yet.') || null`,
      'the empty grid',
    );
    await click(session, '.track-empty button');
    await type(session, 'input[id$="-name"]', 'Gardening');
    await click(session, '.plenta-activity-form button[type="submit"]');
    await until(session, tileState('Gardening'), 'the new tile');

    await click(session, '.tile-button[aria-label="Gardening"]');
    const first = await until<{ time: string }>(
      session,
      `const s = (() => { ${tileState('Gardening')} })();
       return s && s.pressed === 'true' && s.time ? s : null;`,
      'the running tile with its timer',
    );
    const later = await until<{ time: string }>(
      session,
      `const s = (() => { ${tileState('Gardening')} })();
       return s && s.time && s.time !== ${JSON.stringify(first.time)} ? s : null;`,
      'the timer to advance',
    );
    expect(later.time).toMatch(/^0:\d\d$/);

    await session.delete();
    session = await driver.newSession(join(binDir, 'plenta'));
    await session.navigate('plenta://localhost/track');
    const restored = await until<{ pressed: string; time: string }>(
      session,
      `const s = (() => { ${tileState('Gardening')} })();
       return s && s.pressed === 'true' && s.time ? s : null;`,
      'the running entry after the restart',
    );
    expect(restored.time).toMatch(/^\d+:\d\d$/);
    await session.delete();
  });
});
