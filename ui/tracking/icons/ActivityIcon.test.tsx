import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/preact';
import { ActivityIcon } from './ActivityIcon';
import { loadIconRegistry } from './lazyRegistry';

afterEach(cleanup);

describe('ActivityIcon before the glyph table has loaded', () => {
  // Runs first in this file: the table is loaded once per module instance.
  it('holds a square of the size, then draws the glyph', async () => {
    const { container } = render(<ActivityIcon icon="icon:coffee" size={20} />);
    const placeholder = container.querySelector<HTMLElement>('[data-icon-loading]');
    expect(placeholder?.style.width).toBe('20px');
    await waitFor(() => expect(container.querySelector('svg')).not.toBeNull(), { timeout: 10_000 });
    expect(container.querySelector('[data-icon-loading]')).toBeNull();
  });
});

describe('ActivityIcon', () => {
  it.each([
    {
      name: 'a glyph key in its colour at the size',
      props: { icon: 'icon:coffee', color: '#ef4444', size: 24 },
      expected: { tag: 'svg', color: '#ef4444', size: '24' },
    },
    {
      name: 'a glyph key without colour in the default fallback colour',
      props: { icon: 'icon:coffee', color: null },
      expected: { tag: 'svg', color: '#374151', size: '16' },
    },
    {
      name: 'a glyph key without colour in the given fallback colour',
      props: { icon: 'icon:mapmarker', fallbackColor: '#ffffff' },
      expected: { tag: 'svg', color: '#ffffff', size: '16' },
    },
    {
      name: 'no icon as the muted clock',
      props: { icon: null, color: '#ef4444' },
      expected: { tag: 'svg', color: 'var(--muted-foreground, #666)', size: '16' },
    },
  ])('draws $name', async ({ props, expected }) => {
    await loadIconRegistry();
    const { container } = render(<ActivityIcon {...props} />);
    const svg = container.querySelector('svg');
    expect(svg).not.toBeNull();
    expect(svg?.getAttribute('width')).toBe(expected.size);
    expect(svg?.style.color).toBe(expected.color);
    expect(
      svg?.querySelectorAll('path, circle, rect, line, polyline, polygon').length,
    ).toBeGreaterThan(0);
  });

  it('draws the "clock" glyph and the no-icon clock alike, differing only in colour', async () => {
    await loadIconRegistry();
    const a = render(<ActivityIcon icon="icon:clock" color="#10b981" />).container.innerHTML;
    cleanup();
    const b = render(<ActivityIcon icon="" />).container.innerHTML;
    expect(a.replace('#10b981', 'X').replace('rgb(16, 185, 129)', 'X')).not.toBe(b);
    expect(a.match(/<path|<circle/g)).toEqual(b.match(/<path|<circle/g));
  });

  it('draws a flag emoji as the bundled flag image of its country', () => {
    const { container } = render(<ActivityIcon icon="🇩🇪" size={20} />);
    const img = container.querySelector('img');
    expect(img?.getAttribute('src')).toMatch(/flags\/4x3\/de\.svg$/);
    expect(img?.style.width).toBe('20px');
    expect(container.textContent).toBe('');
  });

  it.each([
    ['an emoji', '☕', '☕'],
    ['a single regional indicator', '🇩', '🇩'],
    ['a regional pair naming no country', '🇽🇽', '🇽🇽'],
    ['any other text', 'ab', 'ab'],
  ])('draws %s as text at 0.9 of the size', (_, icon, text) => {
    const { container } = render(<ActivityIcon icon={icon} size={20} />);
    const span = container.querySelector<HTMLElement>('span[role="img"]');
    expect(span?.textContent).toBe(text);
    expect(span?.style.fontSize).toBe('18px');
    expect(container.querySelector('img, svg')).toBeNull();
  });

  it('draws emoji at another scale when asked', () => {
    const { container } = render(<ActivityIcon icon="☕" size={32} emojiScale={0.75} />);
    expect(container.querySelector<HTMLElement>('span[role="img"]')?.style.fontSize).toBe('24px');
  });

  it.each([
    ['an unknown key', { icon: 'icon:nosuchkey' }],
    ['no icon with the fallback off', { icon: null, showFallback: false }],
    ['an empty icon with the fallback off', { icon: '', showFallback: false }],
  ])('draws nothing for %s', async (_, props) => {
    await loadIconRegistry();
    const { container } = render(<ActivityIcon {...props} />);
    expect(container.innerHTML).toBe('');
  });
});
