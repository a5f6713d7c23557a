// One row of the tree, by-area and A–Z arrangements.
import { memo } from 'preact/compat';
import type { ComponentChildren } from 'preact';
import { ActivityIcon } from '../icons';
import type { Activity, TimeEntry } from '../records';
import { ActivityMenu, type ActivityActions } from './ActivityMenu';
import { GoalPill } from './GoalPill';
import { formatDuration, goalDisplay } from './liveTime';
import { useLiveFigure } from './useLiveFigure';

/** The figure of a row: a goal pill when a goal applies today, else the duration (none at 0). */
export function RowFigure({ seconds, goal }: { seconds: number; goal: Activity['goal'] }) {
  const display = goalDisplay(goal, seconds);
  if (display) return <GoalPill seconds={seconds} goal={display} />;
  if (seconds <= 0) return null;
  return <span class="row-duration">{formatDuration(seconds)}</span>;
}

export interface RowProps {
  activity: Activity;
  /** The figure shown; the caller computes it from the live rules of its arrangement. */
  seconds: number;
  running: boolean;
  stripe: string;
  parentName?: string | null;
  depth?: number;
  disabled?: boolean;
  actions: ActivityActions;
  onActivate(activity: Activity): void;
  /** The tree's chevron. */
  leading?: ComponentChildren;
}

export function RowView({
  activity,
  seconds,
  running,
  stripe,
  parentName,
  depth = 0,
  disabled,
  actions,
  onActivate,
  leading,
}: RowProps) {
  const menu = actions.onEdit || actions.onDelete;
  return (
    <div
      class={`activity-row depth-${Math.min(depth, 2)} ${running ? 'running' : ''} ${disabled ? 'disabled' : ''}`}
      data-activity-id={activity.id}
      data-running={running ? 'true' : undefined}
      style={{ paddingLeft: `${0.75 + depth * 1.25}rem` }}
    >
      <span class="activity-row-stripe" style={{ background: stripe }} />
      {leading}
      <button
        type="button"
        class="activity-row-main"
        disabled={disabled}
        aria-pressed={activity.trackable ? running : undefined}
        onClick={() => onActivate(activity)}
      >
        <span class="activity-row-icon">
          <ActivityIcon icon={activity.icon} color={activity.icon_color} size={18} />
        </span>
        <span class="activity-row-names">
          {parentName && <span class="activity-row-parent">{parentName}</span>}
          <span class="activity-row-name">{activity.name}</span>
        </span>
        <span class="activity-row-figure">
          <RowFigure seconds={seconds} goal={activity.goal} />
        </span>
      </button>
      {menu && <ActivityMenu activity={activity} actions={actions} />}
    </div>
  );
}

/** A list row with the live rules of the by-area and A–Z arrangements. */
export const LiveRow = memo(function LiveRow(
  props: Omit<RowProps, 'seconds' | 'running'> & { runningEntry: TimeEntry | null; base: number },
) {
  const { runningEntry, base, ...rest } = props;
  const seconds = useLiveFigure(base, runningEntry, { retain: true, dayBoundBase: true });
  return <RowView {...rest} seconds={seconds} running={runningEntry !== null} />;
});
