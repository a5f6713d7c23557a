// Deleting an activity from the track screen: confirm, and when the activity
// (or anything nested under it) has time entries, choose whether to keep them.
import { useEffect, useRef, useState } from 'preact/hooks';
import { useRegisterDialog } from '../../frame/DialogProvider';
import { ServiceError, isSessionExpired } from '../../services/apiErrors';
import { collectDescendants } from '../activityTree';
import type { Activity, ActivityDeleteMode } from '../records';

export const DELETE_FAILED = 'Could not delete activity. Please try again.';
export const REMOVE_FAILED = 'Could not remove activity. Please try again.';

/** "1 h 2 min", "2 h", "1 min". */
export function deletionDuration(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.round((seconds % 3600) / 60);
  if (h > 0 && m > 0) return `${h} h ${m} min`;
  if (h > 0) return `${h} h`;
  return `${Math.max(m, 1)} min`;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function confirmationText(name: string, nested: number): string {
  const under =
    nested > 0
      ? ` and the ${nested} ${plural(nested, 'activity', 'activities')} nested under it`
      : '';
  return `This will permanently delete ${name}${under}. This cannot be undone.`;
}

export function choiceText(
  name: string,
  nested: number,
  entryCount: number,
  trackedSeconds: number,
): string {
  const entries = `${entryCount} time ${plural(entryCount, 'entry', 'entries')}`;
  const duration = trackedSeconds > 0 ? ` (${deletionDuration(trackedSeconds)})` : '';
  const them = nested > 0 ? 'them' : 'it';
  const sentence =
    nested > 0
      ? `Deleting ${name} also deletes ${nested} nested ${plural(nested, 'activity', 'activities')}, with ${entries}${duration} between them.`
      : `${name} has ${entries}${duration}.`;
  return `${sentence} Choose how to remove ${them}.`;
}

interface Refusal {
  count: number;
  seconds: number;
}

function refusalOf(err: unknown): Refusal | null {
  if (!(err instanceof ServiceError)) return null;
  const fields = err.fieldErrors;
  if (!fields || fields.time_entry_count === undefined) return null;
  const first = (value: unknown) => Number(Array.isArray(value) ? value[0] : value) || 0;
  return { count: first(fields.time_entry_count), seconds: first(fields.tracked_seconds) };
}

export function DeleteActivityDialog({
  activity,
  activities,
  onDelete,
  onDeleted,
  onClose,
}: {
  activity: Activity;
  activities: readonly Activity[];
  onDelete(id: number, mode: ActivityDeleteMode): Promise<void>;
  onDeleted(): void;
  onClose(): void;
}) {
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const size = collectDescendants(activities, activity.id).size;
  const nested = size - 1;
  const many = size > 1;
  const noun = many ? 'activities' : 'activity';
  const them = many ? 'them' : 'it';

  const close = () => {
    if (!busy) onClose();
  };
  useRegisterDialog(`delete-activity-${activity.id}`, true, close);
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const run = async (mode: ActivityDeleteMode) => {
    setBusy(true);
    setError(null);
    try {
      await onDelete(activity.id, mode);
      setBusy(false);
      onDeleted();
    } catch (err) {
      setBusy(false);
      if (isSessionExpired(err)) return;
      const refused = mode === 'check' ? refusalOf(err) : null;
      if (refused) setRefusal(refused);
      else setError(mode === 'soft' ? REMOVE_FAILED : DELETE_FAILED);
    }
  };

  return (
    <div
      class="dialog-backdrop"
      onClick={(event) => event.target === event.currentTarget && close()}
    >
      <div
        class="dialog card delete-activity-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="delete-activity-title"
      >
        <div class="dialog-header">
          <h2 id="delete-activity-title" class="dialog-title">
            Delete activity?
          </h2>
        </div>
        <div class="dialog-body">
          {refusal ? (
            <>
              <p>{choiceText(activity.name, nested, refusal.count, refusal.seconds)}</p>
              <p class="muted">
                Remove {noun} only — hides {them} and stops tracking, but keeps the tracked time in
                your history and statistics.
              </p>
              <p class="muted">
                Remove {noun} &amp; time — permanently deletes {them} and every one of those time
                entries. This cannot be undone.
              </p>
            </>
          ) : (
            <p>{confirmationText(activity.name, nested)}</p>
          )}
          {error && (
            <p class="field-error" role="alert">
              {error}
            </p>
          )}
          <div class="dialog-actions">
            <button type="button" class="button button-outline" disabled={busy} onClick={close}>
              Cancel
            </button>
            {refusal ? (
              <>
                <button
                  type="button"
                  class="button button-outline"
                  disabled={busy}
                  onClick={() => run('soft')}
                >
                  Remove {noun} only
                </button>
                <button
                  type="button"
                  class="button button-danger"
                  disabled={busy}
                  onClick={() => run('hard')}
                >
                  Remove {noun} &amp; time
                </button>
              </>
            ) : (
              <button
                type="button"
                class="button button-danger"
                disabled={busy}
                onClick={() => run('check')}
              >
                Delete
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
