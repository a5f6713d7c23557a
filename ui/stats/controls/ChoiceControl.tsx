// A choice among a few values: a row of tabs on wide windows, a round button with a
// pop-up menu on narrow ones. The period and view-mode selectors are both this control.
import type { IconNode } from 'lucide';
import { Check } from 'lucide';
import { useEffect, useRef, useState } from 'preact/hooks';
import { LineGlyph } from '../../frame/icons';
import { useNarrowWindow } from './useNarrowWindow';
import styles from './controls.module.css';

export interface ChoiceOption<T extends string> {
  value: T;
  label: string;
  icon: IconNode;
}

export interface ChoiceControlProps<T extends string> {
  options: readonly ChoiceOption<T>[];
  value: T;
  onChange: (value: T) => void;
  /** Accessible name of the tab list. */
  tabListName: string;
  /** Accessible name of the narrow form's button, given the current label. */
  buttonName: (label: string) => string;
  /** Tooltip of the narrow form's button, given the current label. */
  tooltip: (label: string) => string;
  /** Overrides the window-width check (tests and embedding screens). */
  narrow?: boolean;
}

export function ChoiceControl<T extends string>(props: ChoiceControlProps<T>) {
  const windowIsNarrow = useNarrowWindow();
  const narrow = props.narrow ?? windowIsNarrow;
  return narrow ? <ChoiceMenu {...props} /> : <ChoiceTabs {...props} />;
}

function ChoiceTabs<T extends string>({
  options,
  value,
  onChange,
  tabListName,
}: ChoiceControlProps<T>) {
  const tabs = useRef<(HTMLButtonElement | null)[]>([]);
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const next = (index + step + options.length) % options.length;
    tabs.current[next]?.focus();
    onChange(options[next]!.value);
  };
  return (
    <div role="tablist" aria-label={tabListName} class={styles.tabs}>
      {options.map((option, index) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            ref={(element) => {
              tabs.current[index] = element;
            }}
            type="button"
            role="tab"
            aria-selected={selected}
            tabIndex={selected ? 0 : -1}
            class={selected ? `${styles.tab} ${styles.selected}` : styles.tab}
            onClick={() => onChange(option.value)}
            onKeyDown={(event) => onKeyDown(event, index)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}

function ChoiceMenu<T extends string>({
  options,
  value,
  onChange,
  buttonName,
  tooltip,
}: ChoiceControlProps<T>) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const current = options.find((option) => option.value === value) ?? options[0];
  useDismiss(open, root, () => setOpen(false));
  if (!current) return null;
  return (
    <div class={styles.menuRoot} ref={root}>
      <button
        type="button"
        class={styles.roundButton}
        aria-label={buttonName(current.label)}
        title={tooltip(current.label)}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        <LineGlyph node={current.icon} size={18} />
      </button>
      {open && (
        <div role="menu" class={styles.menu}>
          {options.map((option) => (
            <button
              key={option.value}
              type="button"
              role="menuitemradio"
              aria-checked={option.value === value}
              class={styles.menuItem}
              onClick={() => {
                setOpen(false);
                onChange(option.value);
              }}
            >
              <LineGlyph node={option.icon} />
              <span class={styles.menuLabel}>{option.label}</span>
              <span class={styles.check}>
                {option.value === value && <LineGlyph node={Check} />}
              </span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** Closes a pop-up on Escape or on a press outside `root`, while it is open. */
export function useDismiss(
  open: boolean,
  root: { current: HTMLElement | null },
  close: () => void,
): void {
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (!open) return undefined;
    const onPointerDown = (event: Event) => {
      if (root.current && !root.current.contains(event.target as Node)) closeRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    document.addEventListener('pointerdown', onPointerDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [open, root]);
}
