// @vitest-environment happy-dom
// The interface's client services against the real plenta-server: sign-up,
// tracking, a second client's real-time channel, and losing and regaining the
// service with an offline upload in between.
import 'fake-indexeddb/auto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type PlentaServer } from '../lib/server';
import { createClientServices, type ClientServices } from '../../ui/services/clientServices';
import { DeveloperSettings } from '../../ui/services/config';
import { isNetworkFailure } from '../../ui/services/apiErrors';
import { newSegmentId } from '../../ui/services/offlineStore';
import { MetaKeys } from '../../ui/services/storageKeys';
import type { RealtimeChannel, RealtimeMessage } from '../../ui/services/realtime';
import type { Activity } from '../../ui/tracking/records';

let server: PlentaServer;
let client: ClientServices;
/** A second window of the same user, as the floating panel is. */
let panel: ClientServices;
let channel: RealtimeChannel | null = null;
const pushed: RealtimeMessage[] = [];
const email = `someone.${Date.now()}@example.org`;
const password = 'correct horse battery';
let reading: Activity;
let writing: Activity;

function localDay(date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

async function until(
  condition: () => boolean | Promise<boolean>,
  timeoutMs = 10_000,
): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`condition not met within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

beforeAll(async () => {
  server = await startServer({ args: ['--insecure-fast-password-hashing'] });
  localStorage.clear();
  // The developer override points every part of the client (requests, probe, channel) at this server.
  DeveloperSettings.setDeveloperMode(true);
  DeveloperSettings.setOverride(server.baseURL);
  client = createClientServices({ api: { openSignIn: () => {} } });
  panel = createClientServices({ api: { openSignIn: () => {} } });
});

afterAll(async () => {
  channel?.dispose();
  client?.dispose();
  panel?.dispose();
  DeveloperSettings.setDeveloperMode(false);
  await server?.stop();
});

describe('against plenta-server', () => {
  it('signs up, verifies the e-mail from the outbox and creates activities', async () => {
    const { api, session } = client;
    const answer = await api.signup({ email, password, password_confirm: password });
    session.setTokens(answer.tokens.access, answer.tokens.refresh);
    session.setUser(answer.user);
    expect(answer.user.email).toBe(email);

    const mail = server.outbox().find((text) => text.includes(`To: ${email}`));
    const token = /\/verify-email\/([^\s/]+)/.exec(mail ?? '')?.[1];
    expect(token).toBeTruthy();
    await api.verifyEmail(token!);
    expect((await api.getProfile()).user.is_email_verified).toBe(true);

    reading = await client.dataCache.addActivity({
      name: 'Reading',
      icon: null,
      icon_color: null,
      parent_id: null,
      trackable: true,
      assignments: [],
      goal: null,
    });
    writing = await client.dataCache.addActivity({ ...reading, name: 'Writing', assignments: [] });
    expect((await client.dataCache.fetchActivities(true)).map((a) => a.name).sort()).toEqual([
      'Reading',
      'Writing',
    ]);
  });

  it('starts, switches and stops, and a second client hears each change', async () => {
    channel = panel.createRealtimeChannel({ onMessage: (message) => pushed.push(message) });
    await until(() => channel!.connected);
    await until(() => pushed.some((m) => m.type === 'current_state'));

    const started = await client.api.startTracking(reading.id);
    expect(started).toMatchObject({ activity_id: reading.id, is_active: true, end_time: null });
    await until(() => pushed.some((m) => m.type === 'tracking_started'));

    const switched = await client.api.switchTracking(writing.id);
    expect(switched.new_entry.activity_id).toBe(writing.id);
    await until(() => pushed.some((m) => m.type === 'tracking_switched'));
    const push = pushed.find((m) => m.type === 'tracking_switched') as RealtimeMessage & {
      new_entry: { activity_id: number };
    };
    expect(push.new_entry.activity_id).toBe(writing.id);

    expect((await client.api.getCurrentTracking())?.activity_id).toBe(writing.id);
    await client.api.stopTracking();
    await until(() => pushed.some((m) => m.type === 'tracking_stopped'));
    expect(await client.api.getCurrentTracking()).toBeNull();
  });

  it('goes offline when the service dies and uploads offline tracking once it is back', async () => {
    const { api, connectivity, offlineStore } = client;
    const userId = client.session.currentUserId();
    await server.kill();

    const failure = await api.getCurrentTracking().catch((err: unknown) => err);
    expect(isNetworkFailure(failure)).toBe(true);
    expect(connectivity.isOnline()).toBe(false);
    await until(() => !connectivity.isDisplayOnline(), 5_000);
    await until(() => channel!.connected === false, 5_000);

    // What the tracking controller records while offline: ten closed minutes of reading.
    const end = new Date();
    const start = new Date(end.getTime() - 10 * 60_000);
    const clientId = newSegmentId();
    await offlineStore.putMeta(MetaKeys.offlineSince, start.toISOString());
    await offlineStore.putSegment({
      client_id: clientId,
      user_id: userId,
      activity_scoped_id: reading.id,
      activity_snapshot: { name: 'Reading', icon: null, icon_color: null },
      start_time: start.toISOString(),
      end_time: end.toISOString(),
      status: 'pending',
      server_id: null,
      origin: 'local',
    });
    expect((await client.syncOfflineSegments(userId)).synced).toBe(false);

    await server.restart();
    // The next probe (every 20 s while offline) finds the service again.
    await until(() => connectivity.isOnline(), 30_000);
    expect(connectivity.isDisplayOnline()).toBe(true);

    const result = await client.syncOfflineSegments(userId);
    expect(result.synced).toBe(true);
    expect(await offlineStore.allSegments()).toEqual([]);
    expect(await offlineStore.getMeta(MetaKeys.offlineSince)).toBeNull();
    expect(client.syncStatus.value).toMatchObject({ pending: 0, lastSyncedCount: 1 });

    const entries = await api.getTimeEntriesByDate(localDay(start));
    expect(
      entries.some((entry) => entry.activity_id === reading.id && entry.end_time !== null),
    ).toBe(true);
  }, 60_000);
});
