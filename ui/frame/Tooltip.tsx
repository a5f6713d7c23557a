import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

export const TOOLTIP_DELAY_MS = 300;

/** A label shown to the right of its trigger after a short hover or on focus. */
export function Tooltip({ label, children }: { label: string; children: ComponentChildren }) {
  const [open, setOpen] = useState(false);
  const timer = useRef<number | null>(null);

  const cancel = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  const show = () => {
    cancel();
    timer.current = window.setTimeout(() => setOpen(true), TOOLTIP_DELAY_MS);
  };
  const hide = () => {
    cancel();
    setOpen(false);
  };
  useEffect(() => cancel, []);

  return (
    <div
      class="tooltip-anchor"
      onMouseEnter={show}
      onMouseLeave={hide}
      onFocusIn={show}
      onFocusOut={hide}
    >
      {children}
      {open && (
        <div class="tooltip" role="tooltip">
          {label}
        </div>
      )}
    </div>
  );
}
