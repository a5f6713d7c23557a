import { useEffect, useState } from 'preact/hooks';

/** A window at most this wide uses the compact forms of the controls. */
export const NARROW_WINDOW_MAX_WIDTH = 768;

const QUERY = `(max-width: ${NARROW_WINDOW_MAX_WIDTH}px)`;

function matches(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(QUERY).matches
    : false;
}

/** Whether the window is narrow, following resizes. */
export function useNarrowWindow(): boolean {
  const [narrow, setNarrow] = useState(matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return undefined;
    const list = window.matchMedia(QUERY);
    const update = () => setNarrow(list.matches);
    update();
    list.addEventListener('change', update);
    return () => list.removeEventListener('change', update);
  }, []);
  return narrow;
}
