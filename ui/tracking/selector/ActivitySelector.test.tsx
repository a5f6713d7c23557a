import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { activity } from '../testing/trackingFixtures';
import { ActivitySelector } from './ActivitySelector';
import { ActivityList } from './ActivityList';
import type { SuggestionSource } from './suggestionCache';

afterEach(cleanup);

const activities = [
  activity(1, 'Work', { trackable: false }),
  activity(2, 'Coding', { parent_id: 1 }),
  activity(3, 'Reading'),
  activity(4, 'Gym'),
];

function source(lists: { recent?: number[]; around?: number[]; next?: number[] } = {}) {
  return {
    getRecentActivityIds: vi.fn(async () => lists.recent ?? []),
    getAroundNowActivityIds: vi.fn(async () => lists.around ?? []),
    getNextActivityIds: vi.fn(async () => lists.next ?? []),
  } satisfies SuggestionSource;
}

const optionNames = () =>
  screen.getAllByRole('option').map((option) => option.textContent?.replace('└', '').trim());

describe('ActivitySelector', () => {
  it('opens from its combo box, loads suggestions behind a spinner and reports the choice', async () => {
    const api = source({ next: [4], recent: [3] });
    const onChange = vi.fn();
    render(
      <ActivitySelector
        activities={activities}
        value={null}
        onChange={onChange}
        contextActivityId={2}
        trackableOnly
        suggestionSource={api}
      />,
    );
    const trigger = screen.getByRole('combobox', { name: 'Select activity' });
    expect(trigger.textContent).toContain('Select activity...');
    fireEvent.click(trigger);
    expect(screen.getByRole('status', { name: 'Loading suggestions' })).toBeTruthy();

    await screen.findByRole('listbox');
    expect(optionNames()).toEqual(['None', 'Gym', 'Reading', 'Coding']);
    expect(screen.getByText('Likely next')).toBeTruthy();
    expect(api.getNextActivityIds).toHaveBeenCalledWith(2);

    const search = screen.getByRole('combobox', { name: 'Search activities...' });
    expect(document.activeElement).toBe(search);
    fireEvent.keyDown(search, { key: 'ArrowDown' });
    fireEvent.keyDown(search, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith(4);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(trigger.getAttribute('aria-expanded')).toBe('false');
  });

  it('a second selector opened within 5 seconds asks the service nothing new', async () => {
    const api = source({ recent: [3] });
    const props = { activities, value: 3, onChange: () => {}, suggestionSource: api };
    const first = render(<ActivitySelector {...props} contextActivityId={3} />);
    fireEvent.click(screen.getByRole('combobox'));
    await screen.findByRole('listbox');
    first.unmount();

    render(<ActivitySelector {...props} contextActivityId={3} />);
    expect(screen.getByRole('combobox').textContent).toContain('Reading');
    fireEvent.click(screen.getByRole('combobox'));
    // The cached lists draw at once, without a spinner.
    expect(screen.getByRole('listbox')).toBeTruthy();
    await waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(5));
    const calls = [api.getRecentActivityIds, api.getAroundNowActivityIds, api.getNextActivityIds];
    expect(calls.map((call) => call.mock.calls.length)).toEqual([1, 1, 1]);
  });

  it('the parent form: locked tree, unselectable rows ignore clicks, a lost value reads None', async () => {
    const onChange = vi.fn();
    render(
      <ActivitySelector
        activities={activities}
        value={99}
        onChange={onChange}
        defaultView="tree"
        lockView
        trackableOnly
        placeholder="None"
        title="Parent activity"
        suggestionSource={source()}
      />,
    );
    const trigger = screen.getByRole('combobox', { name: 'Parent activity' });
    expect(trigger.textContent).toContain('None');
    fireEvent.click(trigger);
    expect(screen.queryByRole('tablist')).toBeNull();
    const work = screen.getByRole('option', { name: 'Work' });
    expect(work.getAttribute('aria-disabled')).toBe('true');
    fireEvent.click(work);
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('option', { name: /Coding/ }));
    expect(onChange).toHaveBeenCalledWith(2);
  });

  it('Escape closes the centred panel without reaching other handlers', async () => {
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    const onOpenChange = vi.fn();
    render(
      <ActivitySelector
        anchor="center"
        open
        onOpenChange={onOpenChange}
        activities={activities}
        value={null}
        onChange={() => {}}
        title="Replace activity"
        suggestionSource={source()}
      />,
    );
    const dialog = screen.getByRole('dialog', { name: 'Replace activity' });
    within(dialog).getByRole('button', { name: 'Close' });
    fireEvent.keyDown(screen.getByRole('combobox'), { key: 'Escape' });
    window.removeEventListener('keydown', outer);
    expect(onOpenChange).toHaveBeenCalledWith(false);
    expect(outer).not.toHaveBeenCalled();
  });
});

describe('ActivityList on its own', () => {
  it('after failed suggestion requests still lists everything, recents first', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const api = source({ recent: [4] });
    api.getAroundNowActivityIds.mockRejectedValue(new Error('offline'));
    api.getNextActivityIds.mockRejectedValue(new Error('offline'));
    render(
      <ActivityList
        activities={activities}
        value={null}
        onChange={() => {}}
        contextActivityId={3}
        showNoneOption={false}
        suggestionSource={api}
      />,
    );
    await screen.findByRole('listbox');
    expect(optionNames()).toEqual(['Gym', 'Coding', 'Reading', 'Work']);
    expect(screen.queryByText('Likely next')).toBeNull();
  });

  it('switches views, searches and shows the empty text', async () => {
    render(
      <ActivityList
        activities={activities}
        value={null}
        onChange={() => {}}
        showNoneOption={false}
        emptyText="No trackable activities available"
        suggestionSource={source()}
      />,
    );
    await screen.findByRole('listbox');
    fireEvent.click(screen.getByRole('tab', { name: 'Tree' }));
    expect(optionNames()).toEqual(['Gym', 'Reading', 'Work', 'Coding']);
    fireEvent.click(screen.getByRole('tab', { name: 'A-Z' }));
    expect(optionNames()).toEqual(['Coding', 'Gym', 'Reading', 'Work']);
    fireEvent.input(screen.getByRole('combobox'), { target: { value: 'zzz' } });
    expect(screen.getByText('No trackable activities available')).toBeTruthy();
  });
});
