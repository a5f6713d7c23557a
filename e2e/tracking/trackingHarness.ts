// Two devices and their windows against the real plenta-server: builds the
// harness page (the window's real client services and tracking controller),
// serves it from the server itself, and drives it through Chromium.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { build } from 'vite';
import { apiCall, type Account } from '../lib/account';
import { startServer, type PlentaServer } from '../lib/server';
import type { OfflineSegment } from '../../ui/services/offlineStore';
import type { TimeEntry } from '../../ui/tracking/records';
import type { TimeTrackingState } from '../../ui/tracking/trackingController';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '../..');
export const HARNESS_DIST = path.join(repoRoot, 'build/tracking-ui');

export async function buildHarness(): Promise<void> {
  mkdirSync(HARNESS_DIST, { recursive: true });
  await build({
    configFile: false,
    root: path.join(here, 'harness'),
    base: '/',
    logLevel: 'warn',
    envPrefix: 'PLENTA_',
    esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
    build: { outDir: HARNESS_DIST, emptyOutDir: true, target: 'es2022' },
  });
}

export function startTrackingServer(): Promise<PlentaServer> {
  return startServer({ args: ['--insecure-fast-password-hashing', '--web-root', HARNESS_DIST] });
}

function localDay(ms: number): string {
  const date = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The user's entries around `ms` (the day before, that day and the day after, in any zone). */
export async function entriesAround(
  server: PlentaServer,
  account: Account,
  ms: number,
): Promise<TimeEntry[]> {
  const byId = new Map<number, TimeEntry>();
  for (const offset of [-86_400_000, 0, 86_400_000]) {
    const day = localDay(ms + offset);
    for (const entry of await apiCall<TimeEntry[]>(
      server,
      account,
      `time-tracking/entries/by-date/?date=${day}`,
    )) {
      byId.set(entry.id, entry);
    }
  }
  return [...byId.values()].sort((a, b) => a.start_time.localeCompare(b.start_time));
}

export function currentOnServer(server: PlentaServer, account: Account): Promise<TimeEntry | null> {
  return apiCall<TimeEntry | null>(server, account, 'time-tracking/current/');
}

export type WindowState = TimeTrackingState & { changedAt: number; online: boolean };

/** One window of the client: the harness page signed in as `account`. */
export class ClientWindow {
  private constructor(readonly page: Page) {}

  static async open(
    context: BrowserContext,
    server: PlentaServer,
    account: Account,
  ): Promise<ClientWindow> {
    const page = await context.newPage();
    page.on('pageerror', (error) => console.error('page error:', error));
    await context.addInitScript(
      ({ access, refresh, user }) => {
        localStorage.setItem('access_token', access);
        localStorage.setItem('refresh_token', refresh);
        localStorage.setItem('user_data', JSON.stringify(user));
      },
      { access: account.access, refresh: account.refresh, user: account.user },
    );
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => window.tracking !== undefined);
    const window_ = new ClientWindow(page);
    await window_.until((state) => !state.isLoading, 'the first load');
    return window_;
  }

  state(): Promise<WindowState> {
    return this.page.evaluate(() => window.tracking.state());
  }

  /** Each operation answers the page's wall-clock instant at which the user acted. */
  start(activityId: number): Promise<number> {
    return this.page.evaluate((id) => window.tracking.start(id), activityId);
  }

  switchTo(activityId: number): Promise<number> {
    return this.page.evaluate((id) => window.tracking.switch(id), activityId);
  }

  stop(): Promise<number> {
    return this.page.evaluate(() => window.tracking.stop());
  }

  segments(): Promise<OfflineSegment[]> {
    return this.page.evaluate(() => window.tracking.segments());
  }

  async until(
    condition: (state: WindowState) => boolean,
    what: string,
    timeoutMs = 10_000,
  ): Promise<WindowState> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const state = await this.state();
      if (condition(state)) return state;
      if (Date.now() > deadline) {
        throw new Error(
          `${what} did not happen within ${timeoutMs} ms; last state ${JSON.stringify(state)}`,
        );
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

export function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
