import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { ServiceError } from '../../services/apiErrors';
import type { ActivityRequest, Area } from '../records';
import type { SuggestionSource } from '../selector/suggestionCache';
import { activity } from '../testing/trackingFixtures';
import { ActivityForm, type ActivityFormProps } from './ActivityForm';
import { AssignmentEditor } from './AssignmentEditor';
import type { AssignmentRow } from './formState';

afterEach(cleanup);

const areas: Area[] = [
  { id: 1, name: 'Health', color: '#10b981' },
  { id: 2, name: 'Work', color: '#3b82f6' },
];

const activities = [
  activity(1, 'Sport', { trackable: false }),
  activity(2, 'Tennis', { parent_id: 1 }),
  activity(3, 'Doubles', { parent_id: 2 }),
  activity(4, 'Reading'),
  activity(5, 'Chess', { parent_id: 4 }),
];

const quietSource: SuggestionSource = {
  getRecentActivityIds: async () => [],
  getAroundNowActivityIds: async () => [],
  getNextActivityIds: async () => [],
};

function renderForm(overrides: Partial<ActivityFormProps> = {}) {
  const props = {
    open: true,
    onClose: vi.fn(),
    onSubmit: vi.fn(async (_body: ActivityRequest, _id: number | null) => ({})),
    activities,
    areas,
    useAreas: true,
    suggestionSource: quietSource,
    ...overrides,
  };
  render(<ActivityForm {...props} />);
  return props;
}

const nameField = () => screen.getByRole('textbox', { name: 'Activity Name' });

describe('area split editors', () => {
  function Harness({ initial }: { initial: AssignmentRow[] }) {
    const [rows, setRows] = useState(initial);
    return <AssignmentEditor rows={rows} areas={areas} onChange={setRows} />;
  }

  it('moving a ring border updates both the ring and the percentage fields', async () => {
    render(
      <Harness
        initial={[
          { area_id: 1, percentage: 50 },
          { area_id: 2, percentage: 50 },
        ]}
      />,
    );
    const ring = screen.getByRole('img', { name: /Area split/ });
    const handle = screen.getByRole('slider', { name: 'Border between Health and Work' });
    // The drawing has no layout here, so client coordinates are drawing coordinates:
    // (190, 100) is three o'clock, a quarter of the way round from the top.
    fireEvent.pointerDown(handle);
    fireEvent.pointerMove(ring, { clientX: 190, clientY: 100 });
    expect(ring.getAttribute('aria-label')).toBe('Area split: Health 25%, Work 75%');
    // The list changes only when the border is released.
    expect(percentageValues()).toEqual(['50', '50']);
    fireEvent.pointerUp(ring);
    expect(percentageValues()).toEqual(['25', '75']);
    expect(ring.getAttribute('aria-label')).toBe('Area split: Health 25%, Work 75%');

    // And the other way round: typing a share redraws the ring.
    const work = screen.getByRole('spinbutton', { name: 'Percentage of Work' });
    fireEvent.change(work, { target: { value: '40' } });
    expect(percentageValues()).toEqual(['60', '40']);
    expect(screen.getByRole('img', { name: /Area split/ }).getAttribute('aria-label')).toBe(
      'Area split: Health 60%, Work 40%',
    );
  });

  it('the keyboard moves a border by one percent', () => {
    render(
      <Harness
        initial={[
          { area_id: 1, percentage: 50 },
          { area_id: 2, percentage: 50 },
        ]}
      />,
    );
    fireEvent.keyDown(screen.getByRole('slider'), { key: 'ArrowRight' });
    expect(percentageValues()).toEqual(['51', '49']);
  });

  it('adds areas with an even split and shows the ring only once every row has an area', () => {
    render(<Harness initial={[]} />);
    expect(screen.getByText('No area assignments yet.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add Area' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add Area' }));
    expect(percentageValues()).toEqual(['50', '50']);
    expect((screen.getByRole('button', { name: 'Add Area' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
    expect(screen.getByRole('img', { name: /Area split/ })).toBeTruthy();
    fireEvent.change(screen.getByRole('combobox', { name: 'Area 2' }), { target: { value: '' } });
    expect(screen.queryByRole('img', { name: /Area split/ })).toBeNull();
  });
});

function percentageValues() {
  return screen.getAllByRole('spinbutton').map((input) => (input as HTMLInputElement).value);
}

describe('ActivityForm', () => {
  it('the parent selector never offers the activity itself or its descendants', async () => {
    renderForm({ activity: activities[1] });
    fireEvent.click(screen.getByRole('combobox', { name: 'Parent Activity' }));
    const list = await screen.findByRole('listbox');
    const offered = within(list)
      .getAllByRole('option')
      .map((option) => option.textContent?.replace('└', '').trim());
    expect(offered).toEqual(['None', 'Reading', 'Chess', 'Sport']);
    expect(screen.queryByRole('tablist')).toBeNull();
  });

  it('shows every message on a refused submit and sends nothing', async () => {
    const props = renderForm();
    fireEvent.click(screen.getByRole('button', { name: 'Add Area' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add Area' }));
    fireEvent.change(screen.getByRole('spinbutton', { name: 'Percentage of Health' }), {
      target: { value: '100' },
    });
    fireEvent.click(screen.getByRole('switch', { name: 'Goal' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add Activity' }));

    const messages = (await screen.findAllByRole('alert')).map((alert) => alert.textContent);
    expect(messages).toEqual([
      'Name is required',
      'Total percentage must equal 100% (current: 101%)',
      'Please set a target duration',
    ]);
    expect(props.onSubmit).not.toHaveBeenCalled();

    // A change in the goal editor clears its message at once.
    fireEvent.click(screen.getAllByRole('button', { name: 'Add 10 minutes (Target)' })[0]!);
    expect(screen.queryByText('Please set a target duration')).toBeNull();
  });

  it('a weekly goal with a ticked day but no time names the day', async () => {
    renderForm();
    fireEvent.input(nameField(), { target: { value: 'Run' } });
    fireEvent.click(screen.getByRole('switch', { name: 'Goal' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Period Strategy' }), {
      target: { value: 'weekly' },
    });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Tuesday' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add 1 hours (Tuesday)' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Monday' }));
    expect(screen.getByText('Weekly Total').nextElementSibling?.textContent).toBe('1h 0m');
    fireEvent.click(screen.getByRole('button', { name: 'Add Activity' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Monday is selected but has no time set',
    );
  });

  it('the track screen variant creates a trackable activity with no area rows', async () => {
    const props = renderForm({ trackableForced: true, initialParentId: 4 });
    expect(screen.queryByRole('switch', { name: 'Trackable' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Add Area' })).toBeNull();
    fireEvent.input(nameField(), { target: { value: 'Quick task' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add Activity' }));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(props.onSubmit).toHaveBeenCalledWith(
      {
        name: 'Quick task',
        icon: null,
        icon_color: null,
        parent_id: 4,
        trackable: true,
        assignments: [],
        goal: null,
      },
      null,
    );
  });

  it('turns a refused creation into field messages and stays open', async () => {
    const onSubmit = vi.fn(async () => {
      throw new ServiceError('Bad request', 400, {
        name: ['An activity with this name already exists.'],
        non_field_errors: ['Folders cannot be trackable with time entries.'],
      });
    });
    const props = renderForm({ onSubmit, useAreas: false });
    fireEvent.input(nameField(), { target: { value: 'Tennis' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add Activity' }));
    await waitFor(() =>
      expect(screen.getAllByRole('alert').map((alert) => alert.textContent)).toEqual([
        'An activity with this name already exists.',
        'Folders cannot be trackable with time entries.',
      ]),
    );
    expect(props.onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Add Activity' })).toBeTruthy();
  });

  it('an edit closes at once and sends the whole body with the activity id', () => {
    const gym = activity(9, 'Gym', {
      icon: '💪',
      assignments: [{ area_id: 1, area_name: 'Health', percentage: 100 }],
    });
    const props = renderForm({ activity: gym });
    expect(screen.getByRole('heading', { name: 'Edit Activity' })).toBeTruthy();
    expect(screen.getByText('1 area assigned')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove icon' }));
    fireEvent.click(screen.getByRole('button', { name: 'Update Activity' }));
    expect(props.onClose).toHaveBeenCalled();
    expect(props.onSubmit).toHaveBeenCalledWith(
      {
        name: 'Gym',
        icon: null,
        icon_color: null,
        parent_id: null,
        trackable: true,
        assignments: [{ area_id: 1, percentage: 100 }],
        goal: null,
      },
      9,
    );
  });

  it('turning tracking off folds the split away and sends no rows', () => {
    const onSubmit = vi.fn(async (_body: ActivityRequest, _id: number | null) => ({}));
    renderForm({ onSubmit });
    fireEvent.input(nameField(), { target: { value: 'Projects' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add Area' }));
    fireEvent.click(screen.getByRole('switch', { name: 'Trackable' }));
    expect(screen.getByText('Category or folder (not trackable)')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Add Area' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Add Activity' }));
    expect(onSubmit.mock.calls[0]![0]).toMatchObject({ trackable: false, assignments: [] });
  });
});
