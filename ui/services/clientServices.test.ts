import { IDBFactory } from 'fake-indexeddb';
import { afterEach, expect, it, vi } from 'vitest';
import { createClientServices, disposeClientServices, getClientServices } from './clientServices';

afterEach(() => {
  disposeClientServices();
  vi.useRealTimers();
});

it('wires one set per window and leaves nothing running after dispose', async () => {
  vi.useFakeTimers();
  const services = createClientServices({ indexedDB: new IDBFactory() });
  // A failed request marks the service unreachable: probe and display timers start.
  services.connectivity.markServiceReachable(false);
  const channel = services.createRealtimeChannel({ onMessage: () => {}, enabled: false });
  expect(vi.getTimerCount()).toBeGreaterThan(0);
  channel.dispose();
  services.dispose();
  expect(vi.getTimerCount()).toBe(0);
});

it('hands out the same services until they are disposed', () => {
  const first = getClientServices();
  expect(getClientServices()).toBe(first);
  disposeClientServices();
  expect(getClientServices()).not.toBe(first);
});
