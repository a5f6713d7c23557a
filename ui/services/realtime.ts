// The client of the service's push channel: authenticates with the access
// token, keeps the connection alive, notices a dead one, and reconnects with a
// bounded back-off. Every owner creates its own channel and connection.
import { signal, type ReadonlySignal } from '@preact/signals';
import { getWebSocketURL } from './config';
import { isTokenExpired } from './session';

export const RECONNECT_BASE_DELAY_MS = 2_000;
export const RECONNECT_MAX_DELAY_MS = 30_000;
/** Retries after which the channel gives up until a reset. */
export const MAX_RECONNECT_ATTEMPTS = 10;
export const PING_INTERVAL_MS = 30_000;
/** Silence after which a connection counts as dead. */
export const PONG_TIMEOUT_MS = 40_000;

export function reconnectDelay(attempts: number): number {
  return Math.min(RECONNECT_BASE_DELAY_MS * 2 ** attempts, RECONNECT_MAX_DELAY_MS);
}

/** One JSON object per text frame, told apart by `type`. */
export interface RealtimeMessage {
  type: string;
  [member: string]: unknown;
}

export type RealtimeStatus = 'idle' | 'connecting' | 'connected' | 'waiting' | 'given-up';

/** Where the channel gets its token, and the window's shared refresh. */
export interface RealtimeAuth {
  getAccessToken(): string | null;
  refreshToken(): Promise<boolean>;
}

interface SocketLike {
  readonly readyState: number;
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  send(data: string): void;
  close(): void;
}

export type SocketFactory = new (url: string) => SocketLike;

export interface RealtimeChannelOptions {
  onMessage(message: RealtimeMessage): void;
  onError?(event: Event): void;
  onConnect?(): void;
  onDisconnect?(): void;
  enabled?: boolean;
  auth: RealtimeAuth;
  /** The channel address without the token; derived from the API base URL by default. */
  url?: () => string;
  WebSocket?: SocketFactory;
  /** Source of "visibilitychange"; the document by default. */
  visibilitySource?: Document;
  /** Source of the runtime's "online" event; the window by default. */
  networkSource?: EventTarget;
}

const CONNECTING = 0;
const OPEN = 1;

export class RealtimeChannel {
  private readonly options: RealtimeChannelOptions;
  private readonly SocketImpl: SocketFactory;
  private readonly visibilitySource: Document | undefined;
  private readonly networkSource: EventTarget | undefined;

  private socket: SocketLike | null = null;
  private enabled: boolean;
  private connecting = false;
  private attempts = 0;
  private lastPong = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private keepAliveTimer: ReturnType<typeof setInterval> | null = null;
  /** Bumped by every disconnect and reset, so a connect waiting on a refresh knows it is stale. */
  private generation = 0;
  private disposed = false;

  private readonly connectedSignal = signal(false);
  private readonly statusSignal = signal<RealtimeStatus>('idle');

  constructor(options: RealtimeChannelOptions) {
    this.options = options;
    this.enabled = options.enabled ?? true;
    this.SocketImpl = options.WebSocket ?? (globalThis.WebSocket as unknown as SocketFactory);
    this.visibilitySource =
      options.visibilitySource ?? (typeof document !== 'undefined' ? document : undefined);
    this.networkSource =
      options.networkSource ?? (typeof window !== 'undefined' ? window : undefined);
    this.visibilitySource?.addEventListener('visibilitychange', this.handleVisibility);
    this.networkSource?.addEventListener('online', this.handleNetworkBack);
    void this.connect();
  }

  get connected(): boolean {
    return this.connectedSignal.value;
  }

  /** The connected flag for screens that observe through signals. */
  get connectedState(): ReadonlySignal<boolean> {
    return this.connectedSignal;
  }

  get status(): ReadonlySignal<RealtimeStatus> {
    return this.statusSignal;
  }

  isEnabled(): boolean {
    return this.enabled;
  }

  send(message: RealtimeMessage): void {
    if (this.socket && this.socket.readyState === OPEN) {
      this.socket.send(JSON.stringify(message));
    } else {
      console.warn('WebSocket: Cannot send message, not connected');
    }
  }

  reconnect(): void {
    this.disconnect();
    this.attempts = 0;
    this.connecting = false;
    void this.connect();
  }

  /** Enabling opens a connection, disabling closes it. */
  setEnabled(enabled: boolean): void {
    if (this.enabled === enabled) return;
    this.disconnect();
    this.enabled = enabled;
    void this.connect();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.visibilitySource?.removeEventListener('visibilitychange', this.handleVisibility);
    this.networkSource?.removeEventListener('online', this.handleNetworkBack);
    this.disconnect();
  }

  private async connect(): Promise<void> {
    if (!this.enabled || this.disposed || this.connecting) return;
    const state = this.socket?.readyState;
    if (state === OPEN || state === CONNECTING) return;
    this.connecting = true;
    this.statusSignal.value = 'connecting';
    const generation = this.generation;

    let token = this.options.auth.getAccessToken();
    if (token && isTokenExpired(token)) {
      const refreshed = await this.options.auth.refreshToken().catch(() => false);
      if (generation !== this.generation || this.disposed) return;
      token = refreshed ? this.options.auth.getAccessToken() : null;
    }

    if (!token) {
      console.warn('WebSocket: No valid access token available');
      this.connecting = false;
      this.scheduleRetry();
      return;
    }

    const url = `${(this.options.url ?? getWebSocketURL)()}?token=${token}`;
    let socket: SocketLike;
    try {
      socket = new this.SocketImpl(url);
    } catch {
      console.error('WebSocket: Failed to connect');
      this.connecting = false;
      this.statusSignal.value = 'idle';
      return;
    }
    this.socket = socket;
    socket.onopen = () => this.handleOpen();
    socket.onmessage = (event) => this.handleFrame(event);
    socket.onerror = (event) => {
      this.connecting = false;
      this.options.onError?.(event);
    };
    socket.onclose = () => this.handleClose(socket);
  }

  private handleOpen(): void {
    this.connecting = false;
    this.connectedSignal.value = true;
    this.statusSignal.value = 'connected';
    this.attempts = 0;
    this.lastPong = Date.now();
    this.requestState();
    this.stopKeepAlive();
    this.keepAliveTimer = setInterval(() => this.keepAlive(), PING_INTERVAL_MS);
    this.options.onConnect?.();
  }

  private handleFrame(event: MessageEvent): void {
    let message: unknown;
    try {
      message = JSON.parse(typeof event.data === 'string' ? event.data : String(event.data));
    } catch {
      message = undefined;
    }
    if (message === null || typeof message !== 'object' || Array.isArray(message)) {
      console.error('WebSocket: Failed to parse message', event.data);
      return;
    }
    if ((message as RealtimeMessage).type === 'pong') {
      this.lastPong = Date.now();
      return;
    }
    this.options.onMessage(message as RealtimeMessage);
  }

  private handleClose(socket: SocketLike): void {
    if (socket !== this.socket) return;
    this.connecting = false;
    this.connectedSignal.value = false;
    this.socket = null;
    this.stopKeepAlive();
    this.statusSignal.value = 'idle';
    this.options.onDisconnect?.();
    this.scheduleRetry();
  }

  private scheduleRetry(): void {
    if (!this.enabled || this.disposed) {
      this.statusSignal.value = 'idle';
      return;
    }
    if (this.attempts < MAX_RECONNECT_ATTEMPTS) {
      if (this.retryTimer !== null) clearTimeout(this.retryTimer);
      this.statusSignal.value = 'waiting';
      this.retryTimer = setTimeout(() => {
        this.retryTimer = null;
        this.attempts += 1;
        void this.connect();
      }, reconnectDelay(this.attempts));
    } else {
      this.statusSignal.value = 'given-up';
      console.warn(
        'WebSocket: Max reconnection attempts reached. Real-time sync disabled until page refresh.',
      );
    }
  }

  private keepAlive(): void {
    const socket = this.socket;
    if (!socket || socket.readyState !== OPEN) return;
    if (Date.now() - this.lastPong > PONG_TIMEOUT_MS) {
      console.warn('WebSocket: No pong received, connection may be dead. Reconnecting...');
      socket.close();
      return;
    }
    this.send({ type: 'ping' });
  }

  private requestState(): void {
    this.send({ type: 'get_current_state' });
    this.send({ type: 'get_pomodoro_state' });
  }

  private stopKeepAlive(): void {
    if (this.keepAliveTimer !== null) clearInterval(this.keepAliveTimer);
    this.keepAliveTimer = null;
  }

  private disconnect(): void {
    this.generation += 1;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.stopKeepAlive();
    const socket = this.socket;
    if (socket) {
      // Handlers go first, so this close neither reports a disconnect nor schedules a retry.
      socket.onopen = null;
      socket.onmessage = null;
      socket.onerror = null;
      socket.onclose = null;
      // A socket still opening is closed too; left alone it would open and stay open unused.
      if (socket.readyState === OPEN || socket.readyState === CONNECTING) socket.close();
    }
    this.socket = null;
    this.connecting = false;
    this.connectedSignal.value = false;
    this.statusSignal.value = 'idle';
  }

  /** Visibility and network return start a fresh series of attempts. */
  private resetAndConnect(): void {
    this.attempts = 0;
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    if (this.connecting) {
      // A connect waiting on a token refresh is superseded by this one.
      this.generation += 1;
      this.connecting = false;
    }
    void this.connect();
  }

  private readonly handleVisibility = (): void => {
    if (this.visibilitySource?.visibilityState !== 'visible') return;
    if (this.socket && this.socket.readyState === OPEN) {
      this.attempts = 0;
      this.requestState();
      return;
    }
    this.resetAndConnect();
  };

  private readonly handleNetworkBack = (): void => {
    this.resetAndConnect();
  };
}
