import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ServiceError } from '../../services/apiErrors';
import type { Activity, ActivityDeleteMode } from '../records';
import { DELETE_FAILED, DeleteActivityDialog, REMOVE_FAILED } from './DeleteActivityDialog';

function activity(id: number, name: string, parent_id: number | null = null): Activity {
  return {
    id,
    name,
    icon: null,
    icon_color: null,
    parent_id,
    trackable: true,
    goal: null,
    assignments: [],
    created_at: '',
    updated_at: '',
  };
}

const refusal = () =>
  new ServiceError('Has entries', 400, { time_entry_count: [5], tracked_seconds: [3725] });

afterEach(cleanup);

function open(onDelete: (id: number, mode: ActivityDeleteMode) => Promise<void>) {
  const onDeleted = vi.fn();
  const onClose = vi.fn();
  const list = [activity(1, 'Work'), activity(2, 'Mail', 1), activity(3, 'Calls', 1)];
  render(
    <DeleteActivityDialog
      activity={list[0]!}
      activities={list}
      onDelete={onDelete}
      onDeleted={onDeleted}
      onClose={onClose}
    />,
  );
  return { onDeleted, onClose };
}

describe('delete dialog of the track screen', () => {
  it('deletes at once when the service accepts the check', async () => {
    const onDelete = vi.fn(async () => {});
    const { onDeleted } = open(onDelete);
    expect(screen.getByRole('heading', { name: 'Delete activity?' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(onDeleted).toHaveBeenCalled());
    expect(onDelete).toHaveBeenCalledWith(1, 'check');
  });

  it('offers keeping or deleting the history when entries exist, and stays open on failure', async () => {
    const onDelete = vi.fn(async (_id: number, mode: ActivityDeleteMode) => {
      if (mode === 'check') throw refusal();
      throw new ServiceError('boom', 500);
    });
    const { onDeleted, onClose } = open(onDelete);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await screen.findByText(
      'Deleting Work also deletes 2 nested activities, with 5 time entries (1 h 2 min) between them. Choose how to remove them.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Remove activities only' }));
    await screen.findByText(REMOVE_FAILED);
    fireEvent.click(screen.getByRole('button', { name: 'Remove activities & time' }));
    await screen.findByText(DELETE_FAILED);
    expect(onDelete.mock.calls.map((call) => call[1])).toEqual(['check', 'soft', 'hard']);
    expect(onDeleted).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('cannot be dismissed while a request runs', async () => {
    let finish!: () => void;
    const { onClose } = open(() => new Promise<void>((resolve) => (finish = resolve)));
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    finish();
    await waitFor(() =>
      expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(
        false,
      ),
    );
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalled();
  });
});
