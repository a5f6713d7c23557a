import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  MAX_RECONNECT_ATTEMPTS,
  PING_INTERVAL_MS,
  RealtimeChannel,
  reconnectDelay,
  type RealtimeChannelOptions,
  type RealtimeMessage,
} from './realtime';

/** Stands in for the runtime's WebSocket; the test plays the service's side. */
class FakeSocket {
  static instances: FakeSocket[] = [];
  static refuseAll = false;
  readyState = 0;
  sent: RealtimeMessage[] = [];
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;

  constructor(readonly url: string) {
    FakeSocket.instances.push(this);
    if (FakeSocket.refuseAll) queueMicrotask(() => this.fail());
  }
  send(data: string): void {
    this.sent.push(JSON.parse(data));
  }
  close(): void {
    if (this.readyState === 3) return;
    this.readyState = 3;
    queueMicrotask(() => this.onclose?.(new Event('close') as CloseEvent));
  }
  accept(): void {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  push(data: string): void {
    this.onmessage?.(new MessageEvent('message', { data }));
  }
  fail(): void {
    this.onerror?.(new Event('error'));
    this.readyState = 3;
    this.onclose?.(new Event('close') as CloseEvent);
  }
  sentTypes(): string[] {
    return this.sent.map((m) => m.type);
  }
}

function last(): FakeSocket {
  const socket = FakeSocket.instances.at(-1);
  if (!socket) throw new Error('no socket opened');
  return socket;
}

function jwt(exp: number): string {
  const payload = btoa(JSON.stringify({ exp })).replace(/=+$/, '');
  return `h.${payload}.s`;
}

let channel: RealtimeChannel;
let token: string | null;
let messages: RealtimeMessage[];
let refreshResult: () => boolean;
let visibility: 'visible' | 'hidden';
let visibilitySource: Document;
let networkSource: EventTarget;
let log: { warn: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn> };

function create(overrides: Partial<RealtimeChannelOptions> = {}): RealtimeChannel {
  return new RealtimeChannel({
    onMessage: (m) => messages.push(m),
    auth: {
      getAccessToken: () => token,
      refreshToken: async () => refreshResult(),
    },
    url: () => 'ws://service.test/ws/time-tracking/',
    WebSocket: FakeSocket,
    visibilitySource,
    networkSource,
    ...overrides,
  });
}

function consoleTexts(): string[] {
  return [...log.warn.mock.calls, ...log.error.mock.calls].map((call) => String(call[0]));
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  FakeSocket.instances = [];
  FakeSocket.refuseAll = false;
  token = jwt(Date.now() / 1000 + 3600);
  messages = [];
  refreshResult = () => false;
  visibility = 'visible';
  const target = new EventTarget() as Document;
  Object.defineProperty(target, 'visibilityState', { get: () => visibility });
  visibilitySource = target;
  networkSource = new EventTarget();
  log = {
    warn: vi.spyOn(console, 'warn').mockImplementation(() => {}),
    error: vi.spyOn(console, 'error').mockImplementation(() => {}),
  };
});

afterEach(() => {
  channel?.dispose();
  expect(vi.getTimerCount()).toBe(0);
  vi.useRealTimers();
});

describe('connection', () => {
  it('opens with the token, asks for the state and passes every message but pong on', async () => {
    const onConnect = vi.fn();
    channel = create({ onConnect });
    await vi.advanceTimersByTimeAsync(0);
    expect(last().url).toBe(`ws://service.test/ws/time-tracking/?token=${token}`);
    last().accept();
    expect(channel.connected).toBe(true);
    expect(last().sentTypes()).toEqual(['get_current_state', 'get_pomodoro_state']);
    expect(onConnect).toHaveBeenCalledTimes(1);

    last().push('{"type":"pong"}');
    last().push('{"type":"tracking_started","entry":{"id":4}}');
    last().push('{"type":"something_new","x":1}');
    expect(messages).toEqual([
      { type: 'tracking_started', entry: { id: 4 } },
      { type: 'something_new', x: 1 },
    ]);
  });

  it('drops a frame that does not parse, with its console text', async () => {
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    last().accept();
    last().push('{not json');
    expect(messages).toEqual([]);
    expect(consoleTexts()).toContain('WebSocket: Failed to parse message');
    expect(channel.connected).toBe(true);
  });

  it('drops messages sent while disconnected', async () => {
    channel = create({ enabled: false });
    channel.send({ type: 'update_pomodoro_state', state: { active: false } });
    expect(consoleTexts()).toEqual(['WebSocket: Cannot send message, not connected']);
    expect(FakeSocket.instances).toHaveLength(0);
  });

  it('connects with a refreshed token when the stored one has expired', async () => {
    token = jwt(Date.now() / 1000 - 10);
    refreshResult = () => {
      token = 'fresh.eyJleHAiOjk5OTk5OTk5OTl9.s';
      return true;
    };
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    expect(last().url).toContain('?token=fresh.');
  });

  it('retries with back-off when there is no usable token', async () => {
    token = null;
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    expect(consoleTexts()).toEqual(['WebSocket: No valid access token available']);
    token = jwt(Date.now() / 1000 + 3600);
    await vi.advanceTimersByTimeAsync(reconnectDelay(0));
    expect(FakeSocket.instances).toHaveLength(1);
  });
});

describe('back-off', () => {
  it('waits 2, 4, 8, 16 and then 30 seconds, and gives up after ten retries', async () => {
    FakeSocket.refuseAll = true;
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    const openedAt: number[] = [Date.now()];
    for (let retry = 0; retry < MAX_RECONNECT_ATTEMPTS; retry++) {
      const before = FakeSocket.instances.length;
      await vi.advanceTimersToNextTimerAsync();
      expect(FakeSocket.instances).toHaveLength(before + 1);
      openedAt.push(Date.now());
    }
    const gaps = openedAt.slice(1).map((t, i) => (t - openedAt[i]!) / 1000);
    expect(gaps).toEqual([2, 4, 8, 16, 30, 30, 30, 30, 30, 30]);
    expect(vi.getTimerCount()).toBe(0);
    expect(channel.status.value).toBe('given-up');
    expect(consoleTexts()).toContain(
      'WebSocket: Max reconnection attempts reached. Real-time sync disabled until page refresh.',
    );

    // Becoming visible starts a new series.
    FakeSocket.refuseAll = false;
    visibilitySource.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    last().accept();
    expect(channel.connected).toBe(true);
  });

  it('reconnects every 2 seconds from a service that closes each connection after opening', async () => {
    channel = create();
    for (let i = 0; i < 15; i++) {
      await vi.advanceTimersByTimeAsync(0);
      last().accept();
      last().close();
      await vi.advanceTimersByTimeAsync(reconnectDelay(0));
    }
    expect(FakeSocket.instances).toHaveLength(16);
  });
});

describe('keep-alive', () => {
  it('pings every 30 seconds while pongs arrive', async () => {
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    const socket = last();
    socket.accept();
    for (let i = 0; i < 4; i++) {
      await vi.advanceTimersByTimeAsync(PING_INTERVAL_MS);
      socket.push('{"type":"pong"}');
    }
    expect(socket.sentTypes().filter((t) => t === 'ping')).toHaveLength(4);
    expect(channel.connected).toBe(true);
  });

  it('closes a silent connection 60 seconds after the open and retries 2 seconds later', async () => {
    const onDisconnect = vi.fn();
    channel = create({ onDisconnect });
    await vi.advanceTimersByTimeAsync(0);
    const socket = last();
    socket.accept();
    await vi.advanceTimersByTimeAsync(60_000 - 1);
    expect(channel.connected).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(channel.connected).toBe(false);
    expect(onDisconnect).toHaveBeenCalledTimes(1);
    expect(consoleTexts()).toContain(
      'WebSocket: No pong received, connection may be dead. Reconnecting...',
    );
    await vi.advanceTimersByTimeAsync(reconnectDelay(0));
    expect(FakeSocket.instances).toHaveLength(2);
  });
});

describe('resets and enable', () => {
  it('only asks for the state when the window becomes visible while connected', async () => {
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    last().accept();
    visibilitySource.dispatchEvent(new Event('visibilitychange'));
    expect(FakeSocket.instances).toHaveLength(1);
    expect(last().sentTypes()).toEqual([
      'get_current_state',
      'get_pomodoro_state',
      'get_current_state',
      'get_pomodoro_state',
    ]);
  });

  it('connects at once when the network returns, starting one connection only', async () => {
    FakeSocket.refuseAll = true;
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    FakeSocket.refuseAll = false;
    networkSource.dispatchEvent(new Event('online'));
    visibilitySource.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.instances).toHaveLength(2);
    last().accept();
    await vi.advanceTimersByTimeAsync(reconnectDelay(0) * 2);
    expect(FakeSocket.instances).toHaveLength(2);
  });

  it('closes on disable without reporting a disconnect, and reopens on enable', async () => {
    const onDisconnect = vi.fn();
    channel = create({ onDisconnect });
    await vi.advanceTimersByTimeAsync(0);
    last().accept();
    channel.setEnabled(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(last().readyState).toBe(3);
    expect(onDisconnect).not.toHaveBeenCalled();
    expect(FakeSocket.instances).toHaveLength(1);
    channel.setEnabled(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.instances).toHaveLength(2);
  });

  it('leaves nothing running after dispose, even mid-connect', async () => {
    channel = create();
    await vi.advanceTimersByTimeAsync(0);
    const opening = last();
    channel.dispose();
    expect(opening.readyState).toBe(3);
    networkSource.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.instances).toHaveLength(1);
  });
});
