import type { ComponentChildren } from 'preact';
import { ChevronDown, ChevronLeft, ChevronRight } from 'lucide';
import { useRef, useState } from 'preact/hooks';
import type { CalendarDay } from '../../tracking/records';
import type { PeriodType } from '../records';
import { periodLabel } from '../periods/dateTexts';
import {
  DEFAULT_PERIOD_TYPES,
  isCurrentPeriod,
  JUMP_TO_NOW_LABELS,
  PERIOD_LABELS,
} from '../periods/periods';
import { weekStartDay as localeWeekStartDay } from '../periods/weekStart';
import { useDismiss } from './ChoiceControl';
import { LineGlyph } from '../../frame/icons';
import styles from './controls.module.css';

export interface PeriodNavigatorProps {
  anchorDate: CalendarDay;
  periodType: PeriodType;
  /** Types offered in the type menu. */
  periodTypes?: readonly PeriodType[];
  /** Disables "Next" even for a past period. */
  nextDisabled?: boolean;
  /** Whether the period holds today; worked out from the anchor when not given. */
  isCurrent?: boolean;
  hideTypeMenu?: boolean;
  /** Shown in place of the label for custom periods (the two date pickers). */
  customRangeContent?: ComponentChildren;
  onPrevious: () => void;
  onNext: () => void;
  onJumpToNow: () => void;
  onTypeChange?: (type: PeriodType) => void;
  weekStartDay?: number;
  /** For tests: the day counted as today and the formatting locale. */
  today?: Date;
  locale?: string;
}

/** The bar to move between periods and choose their type, kept at the top while scrolling. */
export function PeriodNavigator(props: PeriodNavigatorProps) {
  const {
    anchorDate,
    periodType,
    periodTypes = DEFAULT_PERIOD_TYPES,
    hideTypeMenu = false,
    today = new Date(),
    locale,
  } = props;
  const weekStart = props.weekStartDay ?? localeWeekStartDay(locale);
  const isCustom = periodType === 'custom';
  const isCurrent = props.isCurrent ?? isCurrentPeriod(periodType, anchorDate, weekStart, today);
  const jumpLabel = JUMP_TO_NOW_LABELS[periodType];
  const label = isCustom ? null : periodLabel(periodType, anchorDate, weekStart, { today, locale });

  return (
    <div class={styles.navigator}>
      {!isCustom && (
        <button
          type="button"
          class={styles.iconButton}
          aria-label="Previous"
          title="Previous"
          onClick={props.onPrevious}
        >
          <LineGlyph node={ChevronLeft} size={18} />
        </button>
      )}
      {!hideTypeMenu && (
        <PeriodTypeMenu
          value={periodType}
          types={periodTypes}
          onChange={(type) => props.onTypeChange?.(type)}
        />
      )}
      <div class={styles.periodLabel} aria-live="polite">
        {isCustom ? (
          props.customRangeContent
        ) : (
          <>
            {label?.caption && <span class={styles.caption}>{label.caption}</span>}
            <span class={styles.labelText}>{label?.text}</span>
          </>
        )}
      </div>
      {!isCustom && !isCurrent && jumpLabel !== '' && (
        <button type="button" class={styles.jumpButton} onClick={props.onJumpToNow}>
          {jumpLabel}
        </button>
      )}
      {!isCustom && (
        <button
          type="button"
          class={styles.iconButton}
          aria-label="Next"
          title="Next"
          disabled={isCurrent || props.nextDisabled}
          onClick={props.onNext}
        >
          <LineGlyph node={ChevronRight} size={18} />
        </button>
      )}
    </div>
  );
}

function PeriodTypeMenu(props: {
  value: PeriodType;
  types: readonly PeriodType[];
  onChange: (type: PeriodType) => void;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss(open, root, () => setOpen(false));
  const gridded = props.types.length > 4;
  return (
    <div class={styles.menuRoot} ref={root}>
      <button
        type="button"
        class={styles.typeButton}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {PERIOD_LABELS[props.value]}
        <LineGlyph node={ChevronDown} size={14} />
      </button>
      {open && (
        <div
          role="listbox"
          aria-label="Period type"
          class={gridded ? `${styles.typeList} ${styles.typeGrid}` : styles.typeList}
        >
          {props.types.map((type) => (
            <button
              key={type}
              type="button"
              role="option"
              aria-selected={type === props.value}
              class={
                type === props.value ? `${styles.typeOption} ${styles.selected}` : styles.typeOption
              }
              onClick={() => {
                setOpen(false);
                props.onChange(type);
              }}
            >
              {PERIOD_LABELS[type]}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
