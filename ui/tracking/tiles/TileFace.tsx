// One tile: icon, name, today's figure and goal state. Memoised; only the
// running tile subscribes to the clock.
import { memo } from 'preact/compat';
import { ActivityIcon } from '../icons';
import type { Activity, GoalStatus, TimeEntry } from '../records';
import { LineGlyph } from '../selector/LineGlyph';
import { ActivityMenu, type ActivityActions } from '../track/ActivityMenu';
import { GOAL_GLYPHS } from '../track/GoalPill';
import { baseSeconds, formatClock, formatTarget, goalDisplay } from '../track/liveTime';
import { useLiveFigure } from '../track/useLiveFigure';

export const TILE_STATUS_FILL: Record<GoalStatus | 'none', string> = {
  success: '#22c55e',
  warning: '#eab308',
  danger: '#ef4444',
  none: '#94a3b8',
};

/** Bubbles rise in this many one-second steps, each starting at its own offset. */
const BUBBLE_STEPS = 3;
const BUBBLE_OFFSETS = [0, 1, 2];

const GOAL_WORD = { minimum: 'min', maximum: 'max', exact: 'exact' } as const;

/** Height (percent plus pixels) and opacity of the fill rising from the bottom. */
export function tileFill(
  goal: { fillPercent: number; progressPercent: number } | null,
  running: boolean,
): { percent: number; opacity: number } {
  if (!goal) return { percent: running ? 20 : 0, opacity: running ? 0.15 : 0.05 };
  const percent = running ? Math.max(20, goal.fillPercent) : goal.fillPercent;
  let opacity = Math.min(0.05 + (goal.progressPercent / 100) * 0.2, 0.45);
  if (running) opacity = Math.max(0.15, opacity);
  return { percent, opacity };
}

export interface TileFaceProps {
  activity: Activity;
  size: number;
  fullscreen: boolean;
  /** Given only to the running tile. */
  runningEntry: TimeEntry | null;
  dragged: boolean;
  holding: boolean;
  menuOpen: boolean;
  actions: ActivityActions | null;
  reducedAnimations: boolean;
  onMenuOpenChange(activityId: number, open: boolean): void;
}

export const TileFace = memo(function TileFace({
  activity,
  size,
  fullscreen,
  runningEntry,
  dragged,
  holding,
  menuOpen,
  actions,
  reducedAnimations,
  onMenuOpenChange,
}: TileFaceProps) {
  const running = runningEntry !== null;
  const seconds = useLiveFigure(baseSeconds(activity), runningEntry, { retain: true });
  const goal = goalDisplay(activity.goal, seconds);
  const status: GoalStatus | 'none' = goal ? goal.progress.status : 'none';
  const fill = tileFill(goal?.progress ?? null, running);
  const s = size / 100;
  const px = (value: number) => `${Math.round(value * s)}px`;
  const nameSize = fullscreen ? '14px' : px(14);
  const showTime = seconds > 0;
  const moving = running && !reducedAnimations;
  return (
    <div
      class={[
        'tile-face',
        running ? 'running' : '',
        dragged ? 'dragged' : '',
        holding ? 'holding' : '',
        menuOpen ? 'menu-open' : '',
        reducedAnimations ? 'still' : '',
        goal ? 'with-goal' : '',
      ].join(' ')}
      data-status={status}
      data-phase={moving ? seconds % 2 : undefined}
    >
      <div
        class="tile-fill"
        style={{
          height: `calc(${fill.percent}% + 4px)`,
          background: TILE_STATUS_FILL[status],
          opacity: fill.opacity,
        }}
      >
        {moving && (
          <>
            <span class="tile-wave" style={{ color: TILE_STATUS_FILL[status] }} />
            {BUBBLE_OFFSETS.map((offset, i) => {
              const step = (seconds + offset) % BUBBLE_STEPS;
              return (
                <span
                  key={i}
                  class={`tile-bubble b${i + 1}`}
                  style={{
                    transform: `translateY(-${Math.round(step * 14 * s)}px)`,
                    opacity: 1 - step / BUBBLE_STEPS,
                  }}
                />
              );
            })}
          </>
        )}
      </div>
      {goal && (
        <div class="tile-goal" style={{ fontSize: px(10) }}>
          <span>
            {formatTarget(goal.target)} {GOAL_WORD[goal.goalType]}
          </span>
          <span class={`tile-goal-glyph goal-type-${goal.goalType}`}>
            <LineGlyph node={GOAL_GLYPHS[goal.goalType]} size={Math.round(14 * s)} />
          </span>
        </div>
      )}
      <div class="tile-icon" style={{ width: px(32), height: px(32) }}>
        {activity.icon ? (
          <ActivityIcon
            icon={activity.icon}
            color={activity.icon_color}
            size={Math.round(32 * s)}
            emojiScale={0.75}
          />
        ) : (
          <span class="tile-no-icon" />
        )}
      </div>
      <div
        class={`tile-name ${showTime ? 'one-line' : 'two-lines'}`}
        style={{ fontSize: nameSize }}
      >
        {activity.name}
      </div>
      {showTime && (
        <div class="tile-time" data-status={status} style={{ fontSize: px(14) }}>
          {formatClock(seconds)}
        </div>
      )}
      {running && (
        <span
          class="tile-running-dot"
          style={{ width: px(8), height: px(8), left: px(6), bottom: px(6) }}
        />
      )}
      {holding && <span class="tile-hold-ring" />}
      {actions && (
        <ActivityMenu
          class="tile-menu"
          activity={activity}
          actions={actions}
          open={menuOpen}
          onOpenChange={(open) => onMenuOpenChange(activity.id, open)}
        />
      )}
    </div>
  );
});
