// The tree, by-area and A–Z arrangements. Rows are memoised and only the rows
// that hold the running entry subscribe to the clock.
import { ChevronDown, ChevronRight } from 'lucide';
import { memo } from 'preact/compat';
import { useMemo } from 'preact/hooks';
import { Link } from '../../frame/router';
import { LineGlyph } from '../selector/LineGlyph';
import type { Activity, Area, TimeEntry } from '../records';
import type { ActivityActions } from './ActivityMenu';
import { LiveRow, RowView } from './ActivityRow';
import {
  areaStripe,
  buildTree,
  groupAlphabetically,
  groupByArea,
  groupTotalSeconds,
  runningShare,
  visibleTreeRows,
  type AreaGroup,
  type TreeNode,
} from './arrangements';
import { baseSeconds, formatClock } from './liveTime';
import { useLiveFigure, useLiveSeconds } from './useLiveFigure';

export interface ArrangementProps {
  activities: readonly Activity[];
  areas: readonly Area[];
  useAreas: boolean;
  currentEntry: TimeEntry | null;
  actions: ActivityActions;
  onActivate(activity: Activity): void;
}

export function NoActivities() {
  return (
    <div class="track-empty">
      <p>No activities yet.</p>
      <Link href="/settings/activities" class="button button-primary">
        Create Activity
      </Link>
    </div>
  );
}

function runningEntryOf(entry: TimeEntry | null): TimeEntry | null {
  return entry && entry.is_active !== false ? entry : null;
}

const TreeRow = memo(function TreeRow({
  node,
  collapsed,
  runningEntry,
  runningId,
  stripe,
  actions,
  onActivate,
  onToggleCollapsed,
}: {
  node: TreeNode;
  collapsed: boolean;
  /** Given while the node or a descendant runs. */
  runningEntry: TimeEntry | null;
  runningId: number | null;
  stripe: string;
  actions: ActivityActions;
  onActivate(activity: Activity): void;
  onToggleCollapsed(id: number): void;
}) {
  const seconds = useLiveFigure(node.aggregatedSeconds, runningEntry, { retain: false });
  const { activity } = node;
  const hasChildren = node.children.length > 0;
  const chevron = hasChildren ? (
    <button
      type="button"
      class="icon-button tree-chevron"
      aria-label={`${collapsed ? 'Expand' : 'Collapse'} ${activity.name}`}
      aria-expanded={!collapsed}
      onClick={() => onToggleCollapsed(activity.id)}
    >
      <LineGlyph node={collapsed ? ChevronRight : ChevronDown} size={16} />
    </button>
  ) : (
    <span class="tree-chevron-space" />
  );
  return (
    <RowView
      activity={activity}
      seconds={seconds}
      running={runningId === activity.id}
      stripe={stripe}
      depth={node.depth}
      disabled={!activity.trackable && !hasChildren}
      actions={actions}
      onActivate={onActivate}
      leading={chevron}
    />
  );
});

export function TreeArrangement({
  collapsed,
  onToggleCollapsed,
  ...props
}: ArrangementProps & { collapsed: ReadonlySet<number>; onToggleCollapsed(id: number): void }) {
  const running = runningEntryOf(props.currentEntry);
  const runningId = running?.activity_id ?? null;
  const rows = useMemo(
    () => visibleTreeRows(buildTree(props.activities, runningId), collapsed),
    [props.activities, runningId, collapsed],
  );
  if (props.activities.length === 0) return <NoActivities />;
  return (
    <div class="track-list" role="list" aria-label="Activity tree">
      {rows.map((node) => (
        <TreeRow
          key={node.activity.id}
          node={node}
          collapsed={collapsed.has(node.activity.id)}
          runningEntry={node.containsRunning ? running : null}
          runningId={runningId}
          stripe={areaStripe(
            node.activity,
            props.areas,
            runningId === node.activity.id,
            props.useAreas,
          )}
          actions={props.actions}
          onActivate={props.onActivate}
          onToggleCollapsed={onToggleCollapsed}
        />
      ))}
    </div>
  );
}

const AreaGroupHeader = memo(function AreaGroupHeader({
  group,
  runningEntry,
}: {
  group: AreaGroup;
  /** Given only while the running activity is in this group. */
  runningEntry: TimeEntry | null;
}) {
  const live = useLiveSeconds(runningEntry);
  const total = groupTotalSeconds(group, runningEntry?.activity_id ?? null, live);
  return (
    <div class="track-group-header">
      <span class="area-dot" style={{ background: group.color }} />
      <span class="track-group-name">{group.name}</span>
      {total > 0 && <span class="track-group-total">{formatClock(total)}</span>}
    </div>
  );
});

function parentNames(activities: readonly Activity[]): Map<number, string> {
  const names = new Map<number, string>();
  for (const activity of activities) names.set(activity.id, activity.name);
  return names;
}

export function AreaArrangement(props: ArrangementProps) {
  const running = runningEntryOf(props.currentEntry);
  const runningId = running?.activity_id ?? null;
  const groups = useMemo(
    () => groupByArea(props.activities, props.areas),
    [props.activities, props.areas],
  );
  const names = useMemo(() => parentNames(props.activities), [props.activities]);
  if (groups.length === 0) return <NoActivities />;
  return (
    <div class="track-list">
      {groups.map((group) => (
        <section class="track-group" key={group.areaId ?? 'unassigned'} aria-label={group.name}>
          <AreaGroupHeader
            group={group}
            runningEntry={runningShare(group, runningId) !== null ? running : null}
          />
          {group.members.map(({ activity }) => (
            <LiveRow
              key={activity.id}
              activity={activity}
              base={baseSeconds(activity)}
              runningEntry={activity.id === runningId ? running : null}
              stripe={areaStripe(activity, props.areas, activity.id === runningId, true)}
              parentName={activity.parent_id !== null ? names.get(activity.parent_id) : null}
              actions={props.actions}
              onActivate={props.onActivate}
            />
          ))}
        </section>
      ))}
    </div>
  );
}

export function AlphabeticalArrangement(props: ArrangementProps) {
  const running = runningEntryOf(props.currentEntry);
  const runningId = running?.activity_id ?? null;
  const groups = useMemo(() => groupAlphabetically(props.activities), [props.activities]);
  const names = useMemo(() => parentNames(props.activities), [props.activities]);
  if (groups.length === 0) return <NoActivities />;
  return (
    <div class="track-list">
      {groups.map((group) => (
        <section class="track-group" key={group.letter} aria-label={group.letter}>
          <div class="track-group-header track-letter">{group.letter}</div>
          {group.activities.map((activity) => (
            <LiveRow
              key={activity.id}
              activity={activity}
              base={baseSeconds(activity)}
              runningEntry={activity.id === runningId ? running : null}
              stripe={areaStripe(activity, props.areas, activity.id === runningId, props.useAreas)}
              parentName={activity.parent_id !== null ? names.get(activity.parent_id) : null}
              actions={props.actions}
              onActivate={props.onActivate}
            />
          ))}
        </section>
      ))}
    </div>
  );
}
