// Whether the service can be reached, as the requests and the probe saw it,
// and as the screens show it (offline only after a short grace delay, so a
// brief failure never flickers the interface).
import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { getBaseURL } from './config';
import { LocalKeys } from './storageKeys';
import { readLocal, removeLocal, writeLocal } from './storage';
import type { ServiceReachability } from './apiClient';

/** How long the client must stay offline before the screens show it. */
export const DISPLAY_OFFLINE_DELAY_MS = 2_500;
/** First probe after going offline. */
export const FIRST_PROBE_DELAY_MS = 1_000;
/** Later probes while the service stays unreachable. */
export const PROBE_INTERVAL_MS = 20_000;
export const PROBE_TIMEOUT_MS = 5_000;

export interface ConnectivityState {
  browserOnline: boolean;
  serviceReachable: boolean;
  forcedOffline: boolean;
  /** Not forced offline, and both the network and the service are there. */
  online: boolean;
  /** `online` as the screens show it. */
  displayOnline: boolean;
}

export interface ConnectivityMonitorOptions {
  fetch?: typeof fetch;
  /** The address probed; the API base URL in force by default. */
  baseURL?: () => string;
  /** Source of the runtime's "online" and "offline" events. */
  eventSource?: EventTarget;
  /** The runtime's network flag at load. */
  browserOnline?: boolean;
}

type Listener = (state: ConnectivityState) => void;

function runtimeOnline(): boolean {
  try {
    return typeof navigator === 'undefined' || navigator.onLine !== false;
  } catch {
    return true;
  }
}

export class ConnectivityMonitor implements ServiceReachability {
  private browserOnline: boolean;
  private serviceReachable = true;
  private forcedOffline: boolean;
  private displayOnline: boolean;

  private readonly listeners = new Set<Listener>();
  private readonly stateSignal: Signal<ConnectivityState>;
  private displayTimer: ReturnType<typeof setTimeout> | null = null;
  private probeTimer: ReturnType<typeof setTimeout> | null = null;
  private probing = false;
  private probeAbort: AbortController | null = null;
  private disposed = false;

  private readonly fetchImpl: typeof fetch;
  private readonly baseURL: () => string;
  private readonly eventSource: EventTarget | undefined;

  constructor(options: ConnectivityMonitorOptions = {}) {
    this.fetchImpl = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.baseURL = options.baseURL ?? getBaseURL;
    this.eventSource = options.eventSource ?? (typeof window !== 'undefined' ? window : undefined);
    this.browserOnline = options.browserOnline ?? runtimeOnline();
    this.forcedOffline = readLocal(LocalKeys.devForceOffline) === 'true';
    this.displayOnline = this.computeOnline();
    this.stateSignal = signal(this.snapshot());
    this.eventSource?.addEventListener('online', this.handleRuntimeOnline);
    this.eventSource?.addEventListener('offline', this.handleRuntimeOffline);
    if (!this.computeOnline() && !this.forcedOffline) this.scheduleProbe(FIRST_PROBE_DELAY_MS);
  }

  /** The flags for screens that observe through signals. */
  get state(): ReadonlySignal<ConnectivityState> {
    return this.stateSignal;
  }

  isOnline(): boolean {
    return this.computeOnline();
  }

  isForcedOffline(): boolean {
    return this.forcedOffline;
  }

  isDisplayOnline(): boolean {
    return this.displayOnline;
  }

  markServiceReachable(reachable: boolean): void {
    if (this.serviceReachable === reachable) return;
    this.serviceReachable = reachable;
    this.recompute();
  }

  setForcedOffline(forced: boolean): void {
    if (this.forcedOffline === forced) return;
    this.forcedOffline = forced;
    if (forced) writeLocal(LocalKeys.devForceOffline, 'true');
    else removeLocal(LocalKeys.devForceOffline);
    this.recompute();
  }

  /** Called on every recomputation, whether or not a flag changed. */
  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.eventSource?.removeEventListener('online', this.handleRuntimeOnline);
    this.eventSource?.removeEventListener('offline', this.handleRuntimeOffline);
    this.cancelDisplayDelay();
    this.cancelProbe();
    this.probeAbort?.abort();
    this.listeners.clear();
  }

  private computeOnline(): boolean {
    return !this.forcedOffline && this.browserOnline && this.serviceReachable;
  }

  private snapshot(): ConnectivityState {
    return {
      browserOnline: this.browserOnline,
      serviceReachable: this.serviceReachable,
      forcedOffline: this.forcedOffline,
      online: this.computeOnline(),
      displayOnline: this.displayOnline,
    };
  }

  private notify(): void {
    if (this.disposed) return;
    const state = this.snapshot();
    this.stateSignal.value = state;
    for (const listener of [...this.listeners]) listener(state);
  }

  private recompute(): void {
    if (this.disposed) return;
    this.notify();
    const online = this.computeOnline();

    if (online) {
      this.cancelDisplayDelay();
      if (!this.displayOnline) {
        this.displayOnline = true;
        this.notify();
      }
    } else if (this.forcedOffline) {
      this.cancelDisplayDelay();
      if (this.displayOnline) {
        this.displayOnline = false;
        this.notify();
      }
    } else if (this.displayOnline && this.displayTimer === null) {
      this.displayTimer = setTimeout(() => {
        this.displayTimer = null;
        if (!this.computeOnline() && this.displayOnline) {
          this.displayOnline = false;
          this.notify();
        }
      }, DISPLAY_OFFLINE_DELAY_MS);
    }

    if (this.forcedOffline || online) this.cancelProbe();
    else this.scheduleProbe(FIRST_PROBE_DELAY_MS);
  }

  private cancelDisplayDelay(): void {
    if (this.displayTimer !== null) clearTimeout(this.displayTimer);
    this.displayTimer = null;
  }

  private cancelProbe(): void {
    if (this.probeTimer !== null) clearTimeout(this.probeTimer);
    this.probeTimer = null;
  }

  /** A schedule never replaces a pending one, and none is made while a probe runs. */
  private scheduleProbe(delayMs: number): void {
    if (this.disposed || this.probeTimer !== null || this.probing) return;
    this.probeTimer = setTimeout(() => {
      this.probeTimer = null;
      void this.probe();
    }, delayMs);
  }

  private async probe(): Promise<void> {
    if (this.probing || this.disposed) return;
    this.probing = true;
    const abort = new AbortController();
    this.probeAbort = abort;
    const timer = setTimeout(() => abort.abort(), PROBE_TIMEOUT_MS);
    let answered = false;
    try {
      // Opaque mode: any answer at all, whatever its status or headers, proves the service is there.
      await this.fetchImpl(this.baseURL(), {
        cache: 'no-store',
        mode: 'no-cors',
        credentials: 'omit',
        signal: abort.signal,
      });
      answered = true;
    } catch {
      // Still unreachable; the next probe is scheduled below.
    } finally {
      clearTimeout(timer);
      this.probeAbort = null;
      this.probing = false;
    }
    if (this.disposed) return;
    if (answered) {
      this.browserOnline = true;
      this.serviceReachable = true;
      this.recompute();
    }
    if (!this.computeOnline() && !this.forcedOffline) this.scheduleProbe(PROBE_INTERVAL_MS);
  }

  private readonly handleRuntimeOnline = (): void => {
    this.browserOnline = true;
    this.serviceReachable = true;
    this.recompute();
  };

  private readonly handleRuntimeOffline = (): void => {
    this.browserOnline = false;
    this.recompute();
  };
}
