import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { IconPicker, type IconPickerProps } from './IconPicker';

afterEach(cleanup);

function openPicker(props: Partial<IconPickerProps> = {}) {
  const onSelect = vi.fn();
  const onClose = vi.fn();
  const view = render(<IconPicker value={null} onSelect={onSelect} onClose={onClose} {...props} />);
  return { ...view, onSelect, onClose };
}

const activeTab = () => screen.getByRole('tab', { selected: true }).textContent;
const searchBox = () => screen.getByPlaceholderText('Search icons and emojis...');
const typeSearch = (text: string) => fireEvent.input(searchBox(), { target: { value: text } });

describe('IconPicker', () => {
  it('opens an emoji reference on the Smileys emoji', () => {
    const { container } = openPicker({ value: '☕' });
    expect(screen.getByText('Select Icon or Emoji')).toBeTruthy();
    expect(activeTab()).toBe('Smileys');
    expect(container.querySelectorAll('[data-emoji]')).toHaveLength(56);
    expect(screen.queryByText('Save')).toBeNull();
  });

  it('opens a glyph reference on Sports with that glyph marked', () => {
    const { container } = openPicker({ value: 'icon:coffee' });
    expect(activeTab()).toBe('Sports');
    expect(container.querySelectorAll('[data-icon-key]')).toHaveLength(32);
    expect(screen.getByText('Selected')).toBeTruthy();
    expect((screen.getByText('Save') as HTMLButtonElement).disabled).toBe(false);
  });

  it('selects an emoji at once and closes unless told to stay open', () => {
    const closing = openPicker();
    fireEvent.click(closing.container.querySelector('[data-emoji="😀"]')!);
    expect(closing.onSelect).toHaveBeenCalledWith('😀');
    expect(closing.onClose).toHaveBeenCalledTimes(1);
    cleanup();

    const staying = openPicker({ keepOpen: true });
    fireEvent.click(staying.container.querySelector('[data-emoji="😃"]')!);
    expect(staying.onSelect).toHaveBeenCalledWith('😃');
    expect(staying.onClose).not.toHaveBeenCalled();
  });

  it('marks an icon and saves it as a reference', () => {
    const { container, onSelect, onClose } = openPicker();
    fireEvent.click(screen.getByText('Icons'));
    expect(screen.getByText('Select an icon above')).toBeTruthy();
    expect((screen.getByText('Save') as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByText('Food'));
    fireEvent.click(container.querySelector('[data-icon-key="pizza"]')!);
    expect(onSelect).not.toHaveBeenCalled();
    expect(container.querySelector('[data-icon-key="pizza"]')?.getAttribute('aria-pressed')).toBe(
      'true',
    );
    fireEvent.click(screen.getByText('Save'));
    expect(onSelect).toHaveBeenCalledWith('icon:pizza');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('switching mode selects the first category and clears the search', () => {
    openPicker({ value: 'icon:coffee' });
    typeSearch('coffee');
    fireEvent.click(screen.getByText('Emojis', { selector: 'button' }));
    expect((searchBox() as HTMLInputElement).value).toBe('');
    expect(activeTab()).toBe('Smileys');
  });

  it('offers the palette in icon mode only when colours can change', () => {
    const onColorChange = vi.fn();
    openPicker({ value: 'icon:coffee', color: '#ef4444', onColorChange });
    expect(screen.getByText('Icon Color')).toBeTruthy();
    const current = screen.getByLabelText('Select icon color #ef4444');
    expect(current.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByLabelText('Select icon color #10b981'));
    expect(onColorChange).toHaveBeenCalledWith('#10b981');
    fireEvent.click(screen.getByText('Emojis'));
    expect(screen.queryByText('Icon Color')).toBeNull();
    cleanup();

    openPicker({ value: 'icon:coffee' });
    expect(screen.queryByText('Icon Color')).toBeNull();
  });

  it('shows the palette while searching only once an icon is marked', () => {
    const { container } = openPicker({ onColorChange: vi.fn() });
    typeSearch('coffee');
    expect(screen.queryByText('Icon Color')).toBeNull();
    fireEvent.click(container.querySelector('[data-icon-key="coffeecup"]')!);
    expect(screen.getByText('Icon Color')).toBeTruthy();
  });

  it('searches both sets, capping icons at 18 and emoji at 24', () => {
    const { container } = openPicker();
    typeSearch('flag');
    const icons = screen.getByText('Icons', { selector: 'h3' }).parentElement!;
    expect(
      [...icons.querySelectorAll('[data-icon-key]')].map((e) => e.getAttribute('data-icon-key')),
    ).toEqual(['flag', 'flag2']);
    const emoji = screen.getByText('Emojis', { selector: 'h3' }).parentElement!;
    expect(emoji.querySelectorAll('[data-emoji]')).toHaveLength(24);
    expect(within(emoji).getByText('+46 more emojis')).toBeTruthy();
    // Country flags are images, the special flags stay emoji text.
    expect(container.querySelector('[data-emoji="🇺🇸"] img')?.getAttribute('src')).toMatch(
      /us\.svg$/,
    );
    expect(container.querySelector('[data-emoji="🏁"] img')).toBeNull();
    expect(container.querySelector('[data-emoji="🏁"]')?.textContent).toBe('🏁');

    typeSearch('a');
    expect(container.querySelectorAll('[data-icon-key]')).toHaveLength(18);
    expect(screen.getByText(/^\+\d+ more icons$/)).toBeTruthy();
  });

  it('says when nothing matches, quoting the text as typed', () => {
    openPicker();
    typeSearch('Zzqx');
    expect(screen.getByText('No results found for "Zzqx"')).toBeTruthy();
    fireEvent.click(screen.getByLabelText('Clear search'));
    expect(activeTab()).toBe('Smileys');
  });
});
