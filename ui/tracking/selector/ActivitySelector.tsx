import { useRef, useState } from 'preact/hooks';
import { ChevronDown, X } from 'lucide';
import { useRegisterDialog } from '../../frame/DialogProvider';
import { useNarrowWindow } from '../../stats/controls/useNarrowWindow';
import { ActivityIcon } from '../icons';
import { ActivityList, type ActivityListOptions } from './ActivityList';
import { LineGlyph } from '../../frame/icons';
import './selector.css';

export const DEFAULT_PLACEHOLDER = 'Select activity...';
export const DEFAULT_TITLE = 'Select activity';

export type SelectorAnchor = 'trigger' | 'center';

export interface ActivitySelectorProps extends ActivityListOptions {
  /** The chosen activity id, or null for "None". */
  onChange(id: number | null): void;
  /** Trigger text while nothing is selected. */
  placeholder?: string;
  /** Heading of the panel. */
  title?: string;
  /** "trigger": a button that opens a popover; "center": a centred panel with no trigger. */
  anchor?: SelectorAnchor;
  /** Controls the open state when given; otherwise the selector keeps its own. */
  open?: boolean;
  onOpenChange?(open: boolean): void;
  /** Id of the trigger button, for a label to point at. */
  id?: string;
  /** Id of the visible label that names the trigger; the title names it otherwise. */
  labelledBy?: string;
  disabled?: boolean;
}

/** The one way to pick an activity: a trigger with a popover, or a centred panel. */
export function ActivitySelector(props: ActivitySelectorProps) {
  const {
    onChange,
    placeholder = DEFAULT_PLACEHOLDER,
    title = DEFAULT_TITLE,
    anchor = 'trigger',
    open: controlledOpen,
    onOpenChange,
    id,
    labelledBy,
    disabled = false,
    ...listOptions
  } = props;
  const [ownOpen, setOwnOpen] = useState(false);
  const open = controlledOpen ?? ownOpen;
  const narrow = useNarrowWindow();
  const triggerRef = useRef<HTMLButtonElement>(null);

  const setOpen = (next: boolean) => {
    if (controlledOpen === undefined) setOwnOpen(next);
    onOpenChange?.(next);
  };
  const close = () => {
    setOpen(false);
    triggerRef.current?.focus();
  };
  useRegisterDialog(`activity-selector-${id ?? title}`, open, close);

  const list = (
    <ActivityList
      {...listOptions}
      onChange={onChange}
      onRequestClose={close}
      label={title}
      initialFocus={narrow ? 'list' : 'search'}
    />
  );

  // Keep wheel and touch scrolling from reaching the page behind the panel.
  const stopScroll = (event: Event) => event.stopPropagation();
  const panel = (variant: 'centred' | 'full') => (
    <div
      class={`plenta-selector-panel ${variant}`}
      role="dialog"
      aria-modal="true"
      aria-label={title}
      onWheel={stopScroll}
      onTouchMove={stopScroll}
    >
      <div class="plenta-selector-header">
        <h2 class="plenta-selector-title">{title}</h2>
        <button type="button" class="icon-button" aria-label="Close" onClick={close}>
          <LineGlyph node={X} size={18} />
        </button>
      </div>
      {list}
    </div>
  );

  if (anchor === 'center') {
    if (!open) return null;
    return (
      <div
        class="plenta-selector-backdrop dimmed"
        onClick={(event) => event.target === event.currentTarget && close()}
      >
        {panel(narrow ? 'full' : 'centred')}
      </div>
    );
  }

  const selected =
    listOptions.value === null
      ? undefined
      : listOptions.activities.find((activity) => activity.id === listOptions.value);
  const triggerText = listOptions.value === null ? placeholder : selected ? selected.name : 'None';

  return (
    <div class="plenta-selector-anchor">
      <button
        ref={triggerRef}
        id={id}
        type="button"
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={labelledBy ? undefined : title}
        aria-labelledby={labelledBy}
        class="plenta-selector-trigger"
        disabled={disabled}
        onClick={() => setOpen(!open)}
      >
        {listOptions.showIcons && selected && (
          <ActivityIcon
            icon={selected.icon}
            color={selected.icon_color}
            fallbackColor={listOptions.iconFallbackColor}
          />
        )}
        <span class={selected ? 'plenta-selector-value' : 'plenta-selector-value muted'}>
          {triggerText}
        </span>
        <LineGlyph node={ChevronDown} size={16} />
      </button>
      {open &&
        (narrow ? (
          <div class="plenta-selector-backdrop">{panel('full')}</div>
        ) : (
          <>
            <div class="plenta-selector-backdrop clear" onClick={close} />
            <div
              class="plenta-selector-popover"
              role="dialog"
              aria-label={title}
              onWheel={stopScroll}
              onTouchMove={stopScroll}
            >
              {list}
            </div>
          </>
        ))}
    </div>
  );
}
