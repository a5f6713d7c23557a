import { act, cleanup, render, screen } from '@testing-library/preact';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { SyncStatusState } from '../../services/offlineSync';
import { SYNCED_NOTICE_MS, SyncBanner } from './syncBanner';

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const status = (changes: Partial<SyncStatusState> = {}): SyncStatusState => ({
  pending: 0,
  syncing: false,
  lastSyncedCount: 0,
  lastSyncedAt: 0,
  ...changes,
});

it('says "Synced …" for four seconds after an upload that applied changes, and only then', () => {
  const view = render(
    <SyncBanner displayOnline status={status({ lastSyncedCount: 3, lastSyncedAt: 1 })} />,
  );
  // An upload from before the screen opened is old news.
  expect(screen.queryByRole('status')).toBeNull();

  view.rerender(<SyncBanner displayOnline status={status({ syncing: true, pending: 2 })} />);
  expect(screen.getByRole('status').textContent).toBe('Syncing 2 changes…');

  view.rerender(
    <SyncBanner displayOnline status={status({ lastSyncedCount: 2, lastSyncedAt: 2 })} />,
  );
  expect(screen.getByRole('status').textContent).toBe('Synced 2 changes.');
  act(() => {
    vi.advanceTimersByTime(SYNCED_NOTICE_MS - 1);
  });
  expect(screen.getByRole('status').textContent).toBe('Synced 2 changes.');
  act(() => {
    vi.advanceTimersByTime(1);
  });
  expect(screen.queryByRole('status')).toBeNull();

  view.rerender(<SyncBanner displayOnline={false} status={status({ pending: 1 })} />);
  expect(screen.getByRole('status').textContent).toBe(
    'Offline — 1 change saved on this device, will sync when you’re back online.',
  );
});
