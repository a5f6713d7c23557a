// The track screen in Chromium against the real plenta-server serving the web
// build: tiles start, switch and stop tracking with live timers and goal
// pills, a dragged layout survives a reload, and another device sees a switch
// within a second.
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  apiCall,
  createActivity as createOnService,
  signUp as signUpOnService,
  type Account,
} from '../lib/account';
import { launchChromium } from '../lib/browser';
import { startServer, type PlentaServer } from '../lib/server';
import type { Activity, Tile, TimeEntry } from '../../ui/tracking/records';

let server: PlentaServer;
let browser: Browser;

beforeAll(async () => {
  const webRoot = process.env.PLENTA_UI_DIST;
  if (!webRoot) throw new Error('PLENTA_UI_DIST must point at the built interface');
  server = await startServer({ args: ['--web-root', webRoot, '--insecure-fast-password-hashing'] });
  browser = await launchChromium();
}, 60_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

const call = <T>(account: Account | null, route: string, init: RequestInit = {}) =>
  apiCall<T>(server, account, route, init);

const signUp = () => signUpOnService(server, 'track');

/** A trackable activity, with a daily minimum goal of `goalMinutes` when given. */
function createActivity(account: Account, name: string, goalMinutes?: number): Promise<Activity> {
  return createOnService(
    server,
    account,
    name,
    goalMinutes === undefined
      ? null
      : {
          goalType: 'minimum',
          periodType: 'daily',
          targetMinutes: goalMinutes,
          customSchedule: null,
        },
  );
}

/** Records `seconds` of finished time for the activity, ending a minute ago, through the offline upload. */
async function seedTime(account: Account, activityId: number, seconds: number): Promise<void> {
  const end = Date.now() - 60_000;
  const now = new Date().toISOString();
  await call(account, 'time-tracking/sync-offline/', {
    method: 'POST',
    body: JSON.stringify({
      segments: [
        {
          client_id: `seed-${activityId}-${end}`,
          server_id: null,
          activity_id: activityId,
          start_time: new Date(end - seconds * 1000).toISOString(),
          end_time: new Date(end).toISOString(),
        },
      ],
      open_segment: null,
      offline_since: new Date(end - seconds * 1000).toISOString(),
      offline_until: now,
      client_now: now,
    }),
  });
}

async function openTrack(account: Account): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(
    ({ access, refresh, user }) => {
      if (localStorage.getItem('access_token')) return;
      localStorage.setItem('access_token', access);
      localStorage.setItem('refresh_token', refresh);
      localStorage.setItem('user_data', JSON.stringify(user));
    },
    { access: account.access, refresh: account.refresh, user: account.user },
  );
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error));
  await page.goto(`${server.origin}/track`);
  await page.getByRole('heading', { name: 'Track Activities' }).waitFor();
  return { context, page };
}

function tile(page: Page, name: string): Locator {
  return page.getByRole('button', { name, exact: true });
}

async function waitPressed(page: Page, name: string, pressed: boolean): Promise<void> {
  await page.waitForFunction(
    ({ name, pressed }) =>
      document.querySelector(`.tile-button[aria-label="${name}"]`)?.getAttribute('aria-pressed') ===
      String(pressed),
    { name, pressed },
    { polling: 20, timeout: 10_000 },
  );
}

async function tileText(page: Page, name: string, part: string): Promise<string | null> {
  return page.evaluate(
    ({ name, part }) =>
      document.querySelector(`.tile-button[aria-label="${name}"] ${part}`)?.textContent ?? null,
    { name, part },
  );
}

async function tileStatus(page: Page, name: string): Promise<string | null> {
  return page.evaluate(
    (name) =>
      document
        .querySelector(`.tile-button[aria-label="${name}"] .tile-face`)
        ?.getAttribute('data-status') ?? null,
    name,
  );
}

const current = (account: Account) => call<TimeEntry | null>(account, 'time-tracking/current/');

describe('track screen in the browser', () => {
  it('starts, switches and stops from tiles; timers advance; a goal changes status; another device follows within a second', async () => {
    const account = await signUp();
    const reading = await createActivity(account, 'Reading');
    const writing = await createActivity(account, 'Writing');
    const stretching = await createActivity(account, 'Stretching', 1);
    await seedTime(account, stretching.id, 50);

    const first = await openTrack(account);
    const second = await openTrack(account);
    const { page } = first;
    for (const name of ['Reading', 'Writing', 'Stretching']) await tile(page, name).waitFor();

    // 50 of 60 minutes-worth seconds: a minimum goal at 83 % is a warning.
    await page.waitForFunction(
      () =>
        document
          .querySelector('.tile-button[aria-label="Stretching"] .tile-face')
          ?.getAttribute('data-status') === 'warning',
    );
    expect(await tileText(page, 'Stretching', '.tile-goal')).toContain('1m min');

    await tile(page, 'Reading').click();
    await waitPressed(page, 'Reading', true);
    await expect.poll(async () => (await current(account))?.activity_id).toBe(reading.id);
    // The other window hears of it over the real-time channel.
    await waitPressed(second.page, 'Reading', true);

    const before = await tileText(page, 'Reading', '.tile-time');
    await expect
      .poll(() => tileText(page, 'Reading', '.tile-time'), { timeout: 5_000 })
      .not.toBe(before);

    const switchedAt = Date.now();
    await tile(page, 'Writing').click();
    await waitPressed(second.page, 'Writing', true);
    expect(Date.now() - switchedAt).toBeLessThan(1_000);
    await waitPressed(page, 'Reading', false);
    // The stopped tile keeps its time until the service's figure includes it.
    expect(await tileText(page, 'Reading', '.tile-time')).toMatch(/^0:[0-5][0-9]$/);
    await expect.poll(async () => (await current(account))?.activity_id).toBe(writing.id);

    await tile(page, 'Stretching').click();
    await waitPressed(page, 'Stretching', true);
    await page.waitForFunction(
      () =>
        document
          .querySelector('.tile-button[aria-label="Stretching"] .tile-face')
          ?.getAttribute('data-status') === 'success',
      undefined,
      { timeout: 20_000 },
    );

    await tile(page, 'Stretching').click();
    await waitPressed(page, 'Stretching', false);
    await expect.poll(() => current(account)).toBeNull();
    await waitPressed(second.page, 'Stretching', false);
    expect(await tileStatus(page, 'Stretching')).toBe('success');

    await first.context.close();
    await second.context.close();
  });

  it('a dragged tile keeps its place after a reload', async () => {
    const account = await signUp();
    const [a, b, c] = [
      await createActivity(account, 'Alpha'),
      await createActivity(account, 'Beta'),
      await createActivity(account, 'Gamma'),
    ];
    const { context, page } = await openTrack(account);
    await tile(page, 'Gamma').waitFor();
    // The first visit stores a tile for each activity, in list order.
    await expect.poll(async () => (await call<Tile[]>(account, 'tile-positions/')).length).toBe(3);

    const from = (await tile(page, 'Gamma').boundingBox())!;
    const to = (await tile(page, 'Alpha').boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    for (let step = 1; step <= 10; step++) {
      const x = from.x + from.width / 2 + ((to.x - from.x) * step) / 10;
      await page.mouse.move(x, to.y + to.height / 2);
    }
    await page.mouse.up();

    const cellOf = (name: string) =>
      page.evaluate(
        (name) =>
          document.querySelector(`.tile-button[aria-label="${name}"]`)?.parentElement?.dataset.cell,
        name,
      );
    await expect.poll(() => cellOf('Gamma')).toBe('0');
    expect(await cellOf('Alpha')).toBe('1');
    expect(await cellOf('Beta')).toBe('2');
    // Releasing the drag started no tracking.
    expect(await current(account)).toBeNull();

    await expect
      .poll(async () => {
        const tiles = await call<Tile[]>(account, 'tile-positions/');
        return Object.fromEntries(tiles.map((t) => [t.activityId, [t.col, t.row]]));
      })
      .toEqual({ [a.id]: [1, 0], [b.id]: [2, 0], [c.id]: [0, 0] });

    await page.reload();
    await tile(page, 'Gamma').waitFor();
    await expect.poll(() => cellOf('Gamma')).toBe('0');
    expect(await cellOf('Alpha')).toBe('1');
    await context.close();
  });

  it('adds an activity through the form from the New activity tile and lists it in every arrangement', async () => {
    const account = await signUp();
    await createActivity(account, 'Reading');
    const { context, page } = await openTrack(account);
    await tile(page, 'Reading').waitFor();
    await page.getByTitle('Add activity').click();
    await page.getByLabel('Activity Name').fill('Cooking');
    await page.getByRole('button', { name: 'Add Activity' }).click();
    await tile(page, 'Cooking').waitFor();
    await expect.poll(async () => (await call<Tile[]>(account, 'tile-positions/')).length).toBe(2);

    await page.getByRole('tab', { name: 'A-Z' }).click();
    await page.getByRole('region', { name: 'C' }).getByText('Cooking').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('activities-view-mode'))).toBe(
      'alphabetical',
    );
    await page.getByRole('tab', { name: 'Tree' }).click();
    await page.getByRole('list', { name: 'Activity tree' }).getByText('Cooking').waitFor();
    await page.reload();
    await page.getByRole('list', { name: 'Activity tree' }).waitFor();
    await context.close();
  });

  it('opens on the history pane from ?fullscreen=history and leaves full-window mode with Escape', async () => {
    const account = await signUp();
    await createActivity(account, 'Reading');
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(
      ({ access, refresh, user }) => {
        localStorage.setItem('access_token', access);
        localStorage.setItem('refresh_token', refresh);
        localStorage.setItem('user_data', JSON.stringify(user));
      },
      { access: account.access, refresh: account.refresh, user: account.user },
    );
    const page = await context.newPage();
    await page.goto(`${server.origin}/track?fullscreen=history`);
    await page.getByRole('tab', { name: 'History', selected: true }).waitFor();
    await page.waitForURL((url) => url.pathname === '/track' && url.search === '');
    expect(await page.evaluate(() => document.documentElement.dataset.fullscreen)).toBe('true');

    await page.keyboard.press('ArrowLeft');
    await page.getByRole('tab', { name: 'Tracking', selected: true }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Fullscreen', exact: true }).waitFor();
    expect(await page.evaluate(() => document.documentElement.dataset.fullscreen)).toBeUndefined();
    await context.close();
  });

  it('tells what happens to tracking while offline, with the pending count, and that it synced', async () => {
    const account = await signUp();
    const reading = await createActivity(account, 'Reading');
    const { context, page } = await openTrack(account);
    await tile(page, 'Reading').waitFor();
    const banner = page.locator('.track-banner');

    await context.setOffline(true);
    await expect
      .poll(() => banner.textContent())
      .toBe('Offline — tracking is saved on this device and will sync when you’re back online.');
    await tile(page, 'Reading').click();
    await waitPressed(page, 'Reading', true);
    await expect
      .poll(() => banner.textContent())
      .toBe('Offline — 1 change saved on this device, will sync when you’re back online.');

    await context.setOffline(false);
    await expect
      .poll(async () => (await current(account))?.activity_id, { timeout: 20_000 })
      .toBe(reading.id);
    await context.close();
  });
});
