// The options menu of a row or tile: Edit, Statistics and, after a separator, Delete.
import { MoreVertical } from 'lucide';
import { useRef, useState } from 'preact/hooks';
import { navigate } from '../../frame/router';
import { useDismiss } from '../../stats/controls/ChoiceControl';
import { LineGlyph } from '../selector/LineGlyph';
import type { Activity } from '../records';

export interface ActivityActions {
  onEdit?(activity: Activity): void;
  onDelete?(activity: Activity): void;
}

/** "/statistics/details?…" for the activity, returning to where the user is now. */
export function statisticsDetailsLink(activity: Activity, from: string): string {
  const query = new URLSearchParams({ type: 'activity', id: String(activity.id) });
  if (activity.name) query.set('name', activity.name);
  if (activity.icon) query.set('icon', activity.icon);
  if (activity.icon_color) query.set('iconColor', activity.icon_color);
  query.set('from', from);
  return `/statistics/details?${query.toString()}`;
}

function currentPathAndQuery(): string {
  return window.location.pathname + window.location.search;
}

export function ActivityMenu({
  activity,
  actions,
  open: controlledOpen,
  onOpenChange,
  class: className,
}: {
  activity: Activity;
  actions: ActivityActions;
  open?: boolean;
  onOpenChange?(open: boolean): void;
  class?: string;
}) {
  const [ownOpen, setOwnOpen] = useState(false);
  const open = controlledOpen ?? ownOpen;
  const setOpen = (value: boolean) => {
    setOwnOpen(value);
    onOpenChange?.(value);
  };
  const root = useRef<HTMLDivElement>(null);
  useDismiss(open, root, () => setOpen(false));
  const choose = (action: () => void) => (event: Event) => {
    event.stopPropagation();
    setOpen(false);
    action();
  };
  return (
    <div
      class={`activity-menu ${open ? 'open' : ''} ${className ?? ''}`}
      ref={root}
      onClick={(event) => event.stopPropagation()}
      onMouseDown={(event) => event.stopPropagation()}
      onTouchStart={(event) => event.stopPropagation()}
    >
      <button
        type="button"
        class="icon-button activity-menu-button"
        aria-label="Activity options"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={(event) => {
          event.stopPropagation();
          setOpen(!open);
        }}
      >
        <LineGlyph node={MoreVertical} size={16} />
      </button>
      {open && (
        <div role="menu" class="activity-menu-list card">
          {actions.onEdit && (
            <button type="button" role="menuitem" onClick={choose(() => actions.onEdit!(activity))}>
              Edit
            </button>
          )}
          <button
            type="button"
            role="menuitem"
            onClick={choose(() => navigate(statisticsDetailsLink(activity, currentPathAndQuery())))}
          >
            Statistics
          </button>
          {actions.onDelete && (
            <>
              <div role="separator" class="activity-menu-separator" />
              <button
                type="button"
                role="menuitem"
                class="activity-menu-danger"
                onClick={choose(() => actions.onDelete!(activity))}
              >
                Delete
              </button>
            </>
          )}
        </div>
      )}
    </div>
  );
}
