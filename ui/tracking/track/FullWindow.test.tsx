import { act, cleanup, fireEvent, render } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FullWindow } from './FullWindow';
import { WHEEL_SETTLE_MS } from './fullWindow';

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function open(pane: 'tracking' | 'history' = 'tracking') {
  const onPaneChange = vi.fn();
  const onExit = vi.fn();
  const view = render(
    <FullWindow
      pane={pane}
      onPaneChange={onPaneChange}
      onExit={onExit}
      tracking={<p>tiles</p>}
      history={<p>history</p>}
    />,
  );
  return { onPaneChange, onExit, view };
}

describe('full-window mode', () => {
  it('marks the root element while open, so the frame hides its sidebar', () => {
    const { view } = open();
    expect(document.documentElement.getAttribute('data-fullscreen')).toBe('true');
    view.unmount();
    expect(document.documentElement.hasAttribute('data-fullscreen')).toBe(false);
  });

  it.each([
    ['ArrowRight', 'history'],
    ['ArrowLeft', 'tracking'],
  ])('%s shows %s', (key, pane) => {
    const { onPaneChange } = open();
    fireEvent.keyDown(window, { key });
    expect(onPaneChange).toHaveBeenCalledWith(pane);
  });

  it('Escape leaves the mode', () => {
    const { onExit } = open('history');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onExit).toHaveBeenCalled();
  });

  it('sums wheel movement and decides once the wheel has rested', () => {
    const { onPaneChange, view } = open();
    const root = view.container.querySelector('.full-window')!;
    fireEvent.wheel(root, { deltaX: 50 });
    // Shift with a vertical wheel counts too (see wheelDelta); this DOM has no shiftKey on wheel events.
    fireEvent.wheel(root, { deltaX: 40 });
    act(() => {
      vi.advanceTimersByTime(WHEEL_SETTLE_MS - 1);
    });
    expect(onPaneChange).not.toHaveBeenCalled();
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(onPaneChange).toHaveBeenCalledWith('history');
  });

  it('leaves vertical wheel movement without Shift to the page', () => {
    const { onPaneChange, view } = open();
    fireEvent.wheel(view.container.querySelector('.full-window')!, { deltaX: 0, deltaY: 400 });
    act(() => {
      vi.advanceTimersByTime(WHEEL_SETTLE_MS);
    });
    expect(onPaneChange).not.toHaveBeenCalled();
  });
});
