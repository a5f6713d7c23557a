// The tracking controller in real browser windows against the real
// plenta-server: changes reach the user's other devices, and tracking done
// while the service is gone reaches it afterwards with every second counted
// exactly once.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { createActivity, signUp, type Account } from '../lib/account';
import { launchChromium } from '../lib/browser';
import type { PlentaServer } from '../lib/server';
import type { Activity, TimeEntry } from '../../ui/tracking/records';
import {
  ClientWindow,
  buildHarness,
  currentOnServer,
  entriesAround,
  pause,
  startTrackingServer,
} from './trackingHarness';

/** How long the user stays on each activity: above the service's one-second minimum piece. */
const DWELL_MS = 2_000;
/** The service's start instant of an entry started online differs from the click by the request time. */
const REQUEST_SLACK_MS = 1_000;
/** The page notes the click a moment before the controller takes its own instant. */
const CLICK_SLACK_MS = 20;

let server: PlentaServer;
let browser: Browser;

beforeAll(async () => {
  await buildHarness();
  server = await startTrackingServer();
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.stop();
});

async function userWithActivities(): Promise<{ account: Account; activities: Activity[] }> {
  const account = await signUp(server, 'tracker');
  const activities = [];
  for (const name of ['Reading', 'Writing', 'Walking']) {
    activities.push(await createActivity(server, account, name));
  }
  return { account, activities };
}

function span(entry: TimeEntry): [number, number] {
  return [Date.parse(entry.start_time), Date.parse(entry.end_time!)];
}

/**
 * The service holds exactly the intervals the user made: Reading from the online start to the
 * first switch, then Writing and Walking exactly as recorded offline, nothing running after.
 */
async function expectIntervals(
  account: Account,
  activities: Activity[],
  [started, switched, switchedAgain, stopped]: number[],
): Promise<void> {
  const entries = await entriesAround(server, account, started!);
  expect(entries.map((e) => [e.activity_id, e.is_active])).toEqual(
    activities.map((a) => [a.id, false]),
  );
  const [reading, writing, walking] = entries.map(span);
  // One interval ends exactly where the next begins: no gap, no overlap.
  expect(writing![0]).toBe(reading![1]);
  expect(walking![0]).toBe(writing![1]);
  const boundaries = [reading![0], writing![0], walking![0], walking![1]];
  const clicks = [started!, switched!, switchedAgain!, stopped!];
  expect(Math.abs(boundaries[0]! - clicks[0]!)).toBeLessThan(REQUEST_SLACK_MS);
  for (let i = 1; i < clicks.length; i++) {
    expect(Math.abs(boundaries[i]! - clicks[i]!)).toBeLessThanOrEqual(CLICK_SLACK_MS);
  }
  expect(await currentOnServer(server, account)).toBeNull();
}

describe('tracking across devices', () => {
  it('shows a start, a switch and a stop on the other device within a second', async () => {
    const { account, activities } = await userWithActivities();
    const [reading, writing] = activities;
    const phone = await ClientWindow.open(await browser.newContext(), server, account);
    const laptop = await ClientWindow.open(await browser.newContext(), server, account);
    await laptop.until((s) => s.isWebSocketConnected, 'the real-time connection');

    const steps: [() => Promise<number>, (entry: TimeEntry | null) => boolean][] = [
      [() => phone.start(reading!.id), (e) => e?.activity_id === reading!.id && e.id > 0],
      [() => phone.switchTo(writing!.id), (e) => e?.activity_id === writing!.id && e.id > 0],
      [() => phone.stop(), (e) => e === null],
    ];
    for (const [act, shows] of steps) {
      const at = await act();
      const seen = await laptop.until(
        (s) => shows(s.currentEntry),
        'the change on the other device',
      );
      expect(seen.changedAt - at).toBeLessThan(1_000);
    }
    await phone.page.context().close();
    await laptop.page.context().close();
  });

  it('uploads what was tracked while the service was down, once and exactly', async () => {
    const { account, activities } = await userWithActivities();
    const [reading, writing, walking] = activities;
    const context = await browser.newContext();
    const window = await ClientWindow.open(context, server, account);

    const started = await window.start(reading!.id);
    await window.until((s) => (s.currentEntry?.id ?? -1) > 0, 'the service confirming the start');
    await pause(DWELL_MS);

    await server.kill();
    const switched = await window.switchTo(writing!.id);
    expect(await window.state()).toMatchObject({
      online: false,
      currentEntry: { id: -1, activity_id: writing!.id },
    });
    await pause(DWELL_MS);
    const switchedAgain = await window.switchTo(walking!.id);
    await pause(DWELL_MS);
    const stopped = await window.stop();
    expect(
      (await window.segments()).map((s) => [s.activity_scoped_id, s.end_time !== null]),
    ).toEqual(
      expect.arrayContaining([
        [reading!.id, true],
        [writing!.id, true],
        [walking!.id, true],
      ]),
    );

    await server.restart();
    // The connectivity probe finds the service again within its 20-second interval.
    await window.until((s) => s.online, 'the service coming back', 40_000);
    const deadline = Date.now() + 15_000;
    while ((await window.segments()).length > 0) {
      if (Date.now() > deadline) throw new Error('the offline segments were not uploaded');
      await pause(100);
    }
    await expectIntervals(account, activities, [started, switched, switchedAgain, stopped]);
    expect((await window.state()).currentEntry).toBeNull();
    await context.close();
  }, 120_000);

  it('uploads the same segments from two windows that went offline together', async () => {
    const { account, activities } = await userWithActivities();
    const [reading, writing, walking] = activities;
    const desktop = await browser.newContext();
    const main = await ClientWindow.open(desktop, server, account);
    const panel = await ClientWindow.open(desktop, server, account);
    const phone = await ClientWindow.open(await browser.newContext(), server, account);

    const started = await main.start(reading!.id);
    await main.until((s) => (s.currentEntry?.id ?? -1) > 0, 'the service confirming the start');
    await panel.until((s) => s.currentEntry?.activity_id === reading!.id, 'the panel following');
    await pause(DWELL_MS);

    await desktop.setOffline(true);
    await main.until((s) => !s.online, 'the main window going offline');
    await panel.until((s) => !s.online, 'the panel going offline');
    const switched = await main.switchTo(writing!.id);
    await pause(DWELL_MS);
    const switchedAgain = await main.switchTo(walking!.id);
    await pause(DWELL_MS);
    const stopped = await main.stop();
    // Both windows of the device see the same offline database.
    expect(await panel.segments()).toHaveLength(3);

    await desktop.setOffline(false);
    await main.until((s) => s.online, 'the main window coming back');
    await panel.until((s) => s.online, 'the panel coming back');
    const deadline = Date.now() + 15_000;
    while ((await main.segments()).length > 0) {
      if (Date.now() > deadline) throw new Error('the offline segments were not uploaded');
      await pause(100);
    }
    await expectIntervals(account, activities, [started, switched, switchedAgain, stopped]);
    await main.until((s) => s.currentEntry === null, 'the main window settling');
    await panel.until((s) => s.currentEntry === null, 'the panel settling');
    await phone.until((s) => s.currentEntry === null, 'the other device settling');
    await desktop.close();
    await phone.page.context().close();
  }, 120_000);
});
