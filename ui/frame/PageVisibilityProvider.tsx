import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { LocalKeys } from '../services/storageKeys';
import { readLocal } from '../services/storage';

const HIDDEN_CLASS = 'page-hidden';
const REDUCED_ANIMATIONS_CLASS = 'reduced-animations';

/** Lets animations pause while the window is hidden (for example in the tray). */
export function PageVisibilityProvider({ children }: { children?: ComponentChildren }) {
  useEffect(() => {
    const root = document.documentElement;
    if (readLocal(LocalKeys.reducedAnimations) === 'true')
      root.classList.add(REDUCED_ANIMATIONS_CLASS);
    const update = () => root.classList.toggle(HIDDEN_CLASS, document.visibilityState === 'hidden');
    update();
    document.addEventListener('visibilitychange', update);
    return () => {
      document.removeEventListener('visibilitychange', update);
      root.classList.remove(HIDDEN_CLASS);
    };
  }, []);
  return <>{children}</>;
}
