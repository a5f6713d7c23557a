import { Target, TrendingDown, TrendingUp, type IconNode } from 'lucide';
import { LineGlyph } from '../selector/LineGlyph';
import type { GoalType } from '../records';
import { GOAL_BAR_FILL, formatClock, formatTarget, type GoalDisplay } from './liveTime';

export const GOAL_GLYPHS: Record<GoalType, IconNode> = {
  minimum: TrendingUp,
  maximum: TrendingDown,
  exact: Target,
};

/** Figure against target, over a bar filled in the status colour. */
export function GoalPill({ seconds, goal }: { seconds: number; goal: GoalDisplay }) {
  const { status, fillPercent } = goal.progress;
  return (
    <span
      class={`goal-pill goal-${status}`}
      data-status={status}
      title={`${formatClock(seconds)} / ${formatTarget(goal.target)}`}
    >
      <span
        class="goal-pill-bar"
        style={{ width: `${Math.min(100, fillPercent)}%`, background: GOAL_BAR_FILL[status] }}
      />
      <span class={`goal-pill-glyph goal-type-${goal.goalType}`}>
        <LineGlyph node={GOAL_GLYPHS[goal.goalType]} size={14} />
      </span>
      <span class="goal-pill-text">
        {formatClock(seconds)} / {formatTarget(goal.target)}
      </span>
    </span>
  );
}
