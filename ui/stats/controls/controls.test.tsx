import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { PeriodNavigator, type PeriodNavigatorProps } from './PeriodNavigator';
import { PeriodSelector } from './PeriodSelector';
import { ViewModeSelector } from './ViewModeSelector';

afterEach(cleanup);

const today = new Date(2024, 5, 12, 10); // Wednesday 12 June 2024

function renderNavigator(overrides: Partial<PeriodNavigatorProps> = {}) {
  const handlers = {
    onPrevious: vi.fn(),
    onNext: vi.fn(),
    onJumpToNow: vi.fn(),
    onTypeChange: vi.fn(),
  };
  render(
    <PeriodNavigator
      anchorDate="2024-06-12"
      periodType="day"
      weekStartDay={1}
      today={today}
      locale="en-US"
      {...handlers}
      {...overrides}
    />,
  );
  return handlers;
}

describe('PeriodNavigator', () => {
  it.each([
    ['today', 'day', '2024-06-12', true, 'Today'],
    ['a past day', 'day', '2024-06-11', false, 'Today'],
    ['this week', 'week', '2024-06-10', true, 'This week'],
    ['last week', 'week', '2024-06-09', false, 'This week'],
    ['this quarter', 'quarter', '2024-04-01', true, 'This quarter'],
    ['last year', 'year', '2023-12-31', false, 'This year'],
  ] as const)(
    'for %s disables Next and hides the jump exactly while current',
    (_n, type, anchor, current, jump) => {
      renderNavigator({ periodType: type, anchorDate: anchor });
      expect((screen.getByRole('button', { name: 'Next' }) as HTMLButtonElement).disabled).toBe(
        current,
      );
      expect(screen.queryByRole('button', { name: jump }) === null).toBe(current);
    },
  );

  it('reports previous, next and jump to now', () => {
    const handlers = renderNavigator({ anchorDate: '2024-06-01' });
    fireEvent.click(screen.getByRole('button', { name: 'Previous' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Today' }));
    expect(
      [handlers.onPrevious, handlers.onNext, handlers.onJumpToNow].map((f) => f.mock.calls.length),
    ).toEqual([1, 1, 1]);
  });

  it('keeps Next disabled for a past period when the screen says so', () => {
    renderNavigator({ anchorDate: '2024-06-01', nextDisabled: true });
    expect((screen.getByRole('button', { name: 'Next' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('labels a day with "Today" over its date', () => {
    renderNavigator();
    expect(screen.getByText('Today').tagName).toBe('SPAN');
    expect(screen.getByText('Jun 12, 2024')).toBeTruthy();
  });

  it('shows the custom content and no stepping for a custom period', () => {
    renderNavigator({ periodType: 'custom', customRangeContent: <span>pick dates</span> });
    expect(screen.getByText('pick dates')).toBeTruthy();
    for (const name of ['Previous', 'Next'])
      expect(screen.queryByRole('button', { name })).toBeNull();
  });

  it.each([
    ['four types in one row', ['day', 'week', 'month', 'year'], false],
    ['six types in a grid', ['day', 'week', 'month', 'quarter', 'year', 'custom'], true],
  ] as const)('offers %s and reports the choice', (_name, types, gridded) => {
    const handlers = renderNavigator({ periodTypes: types });
    fireEvent.click(screen.getByRole('button', { name: 'Day' }));
    const list = screen.getByRole('listbox');
    expect(
      within(list)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toHaveLength(types.length);
    expect(list.className.includes('typeGrid')).toBe(gridded);
    fireEvent.click(within(list).getByRole('option', { name: 'Month' }));
    expect(handlers.onTypeChange).toHaveBeenCalledWith('month');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('can hide the type menu', () => {
    renderNavigator({ hideTypeMenu: true });
    expect(screen.queryByRole('button', { name: 'Day' })).toBeNull();
  });
});

describe('PeriodSelector', () => {
  it('is a row of four tabs on wide windows', () => {
    const onChange = vi.fn();
    render(<PeriodSelector value="week" onChange={onChange} narrow={false} />);
    const tabs = within(screen.getByRole('tablist', { name: 'Time period' })).getAllByRole('tab');
    expect(tabs.map((t) => [t.textContent, t.getAttribute('aria-selected')])).toEqual([
      ['Day', 'false'],
      ['Week', 'true'],
      ['Month', 'false'],
      ['Year', 'false'],
    ]);
    fireEvent.click(tabs[3]!);
    expect(onChange).toHaveBeenCalledWith('year');
  });

  it('is a round menu button with a tooltip on narrow windows', () => {
    const onChange = vi.fn();
    render(<PeriodSelector value="month" onChange={onChange} narrow />);
    const button = screen.getByRole('button', { name: 'Change time period (current: Month)' });
    expect(button.getAttribute('title')).toBe('Period: Month');
    fireEvent.click(button);
    const items = screen.getAllByRole('menuitemradio');
    expect(items.map((i) => [i.textContent, i.getAttribute('aria-checked')])).toEqual([
      ['Day', 'false'],
      ['Week', 'false'],
      ['Month', 'true'],
      ['Year', 'false'],
    ]);
    fireEvent.click(items[0]!);
    expect(onChange).toHaveBeenCalledWith('day');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('closes its menu on Escape without choosing', () => {
    const onChange = vi.fn();
    render(<PeriodSelector value="day" onChange={onChange} narrow />);
    fireEvent.click(screen.getByRole('button', { name: 'Change time period (current: Day)' }));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });
});

describe('ViewModeSelector', () => {
  it.each([
    [true, ['Tiles', 'Tree', 'By Area', 'A-Z']],
    [false, ['Tiles', 'Tree', 'A-Z']],
  ])('with areas %s offers %j', (useAreas, labels) => {
    render(
      <ViewModeSelector value="tiles" onChange={() => {}} useAreas={useAreas} narrow={false} />,
    );
    const list = screen.getByRole('tablist', { name: 'View mode' });
    expect(
      within(list)
        .getAllByRole('tab')
        .map((t) => t.textContent),
    ).toEqual(labels);
  });

  it('names its narrow button after the current view', () => {
    render(<ViewModeSelector value="alphabetical" onChange={() => {}} useAreas narrow />);
    const button = screen.getByRole('button', { name: 'Change view (current: A-Z)' });
    expect(button.getAttribute('title')).toBe('View: A-Z');
  });
});
