import { useEffect, useState } from 'preact/hooks';

function readFlag(): boolean {
  return document.documentElement.getAttribute('data-fullscreen') === 'true';
}

/** Follows the root element's full-window mode, which the track screen sets. */
export function useFullscreenFlag(): boolean {
  const [fullscreen, setFullscreen] = useState(readFlag);
  useEffect(() => {
    const observer = new MutationObserver(() => setFullscreen(readFlag()));
    observer.observe(document.documentElement, {
      attributes: true,
      attributeFilter: ['data-fullscreen'],
    });
    setFullscreen(readFlag());
    return () => observer.disconnect();
  }, []);
  return fullscreen;
}
