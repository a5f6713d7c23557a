import { useEffect, useState } from 'preact/hooks';
import type { IconPickerProps } from './IconPicker';

// The picker carries every glyph, emoji and keyword, so it loads only when first opened.
type PickerModule = typeof import('./IconPicker');

let pending: Promise<PickerModule> | undefined;

export function loadIconPicker(): Promise<PickerModule> {
  pending ??= import('./IconPicker').catch((error: unknown) => {
    pending = undefined;
    throw error;
  });
  return pending;
}

export function LazyIconPicker(props: IconPickerProps) {
  const [module, setModule] = useState<PickerModule>();
  useEffect(() => {
    let live = true;
    loadIconPicker().then(
      (loaded) => {
        if (live) setModule(loaded);
      },
      (error: unknown) => console.error('Failed to load the icon picker:', error),
    );
    return () => {
      live = false;
    };
  }, []);
  if (!module) return <div class="plenta-icon-picker-loading" aria-busy="true" />;
  return <module.IconPicker {...props} />;
}
