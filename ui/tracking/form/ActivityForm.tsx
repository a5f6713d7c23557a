import type { ComponentChildren } from 'preact';
import { useEffect, useId, useMemo, useRef, useState } from 'preact/hooks';
import { ChevronDown, Plus, X } from 'lucide';
import { useRegisterDialog } from '../../frame/DialogProvider';
import { isSessionExpired } from '../../services/apiErrors';
import { collectDescendants } from '../activityTree';
import { ActivityIcon, LazyIconPicker } from '../icons';
import type { Activity, ActivityRequest, Area } from '../records';
import { ActivitySelector } from '../selector/ActivitySelector';
import { LineGlyph } from '../../frame/icons';
import type { SuggestionSource } from '../selector/suggestionCache';
import { AssignmentEditor } from './AssignmentEditor';
import { AssignmentRingBadge, ringSlices } from './AssignmentRing';
import {
  initialFormState,
  type ActivityFormState,
  type FieldErrors,
  type FormField,
} from './formState';
import { GoalEditor, type GoalDraft } from './GoalEditor';
import { buildActivityRequest, creationFailureMessages } from './requestBody';
import { hasErrors, validateActivityForm } from './validation';
import './form.css';

/** Pause before the first message is scrolled into view, so opened sections have laid out. */
export const ERROR_SCROLL_DELAY_MS = 250;
const ICON_BUTTON_GLYPH_SIZE = 28;

export interface ActivityFormProps {
  open: boolean;
  onClose(): void;
  /** The activity to edit; none to create one. */
  activity?: Activity | null;
  /** Parent of a new activity. */
  initialParentId?: number | null;
  activities: readonly Activity[];
  areas: readonly Area[];
  /** The user's `use_areas` setting. */
  useAreas: boolean;
  /** The track screen's variant: always trackable, with no trackable switch and no area split. */
  trackableForced?: boolean;
  /** Creates (id null) or updates the activity; rejects with the service's error. */
  onSubmit(body: ActivityRequest, activityId: number | null): Promise<unknown>;
  suggestionSource?: SuggestionSource;
}

/** The dialog that creates and edits activities. Its state starts afresh at every opening. */
export function ActivityForm(props: ActivityFormProps) {
  if (!props.open) return null;
  return <ActivityFormDialog {...props} />;
}

type Section = 'assignments' | 'goal';

function trackableStatus(state: ActivityFormState, useAreas: boolean): string {
  if (!state.trackableEnabled) return 'Category or folder (not trackable)';
  if (!useAreas) return 'Can be time-tracked';
  const count = state.assignments.length;
  if (count === 0) return 'Assign areas for time tracking';
  return `${count} ${count === 1 ? 'area' : 'areas'} assigned`;
}

function ActivityFormDialog({
  onClose,
  activity,
  initialParentId = null,
  activities,
  areas,
  useAreas,
  trackableForced = false,
  onSubmit,
  suggestionSource,
}: ActivityFormProps) {
  const editing = activity !== null && activity !== undefined;
  const context = { useAreas, trackableForced };
  const [state, setState] = useState(() => initialFormState(activity, initialParentId));
  const [errors, setErrors] = useState<FieldErrors>({});
  const [generalError, setGeneralError] = useState<string>();
  const [touched, setTouched] = useState<Partial<Record<FormField, boolean>>>({});
  const [submitted, setSubmitted] = useState(false);
  const [busy, setBusy] = useState(false);
  const [openSections, setOpenSections] = useState<Record<Section, boolean>>({
    assignments: !editing && useAreas && !trackableForced,
    goal: false,
  });
  const [view, setView] = useState<'form' | 'iconPicker'>('form');

  const baseId = useId();
  const rootRef = useRef<HTMLDivElement>(null);
  const live = useRef(true);
  const scrollTimer = useRef<number>();
  useEffect(
    () => () => {
      live.current = false;
      window.clearTimeout(scrollTimer.current);
    },
    [],
  );

  // Escape and the backdrop leave the icon picker first, then the dialog.
  const closeRef = useRef(() => {});
  closeRef.current = () => {
    if (view === 'iconPicker') setView('form');
    else onClose();
  };
  const close = () => closeRef.current();
  useRegisterDialog(`activity-form-${baseId}`, true, close);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const excluded = useMemo(
    () => (editing ? collectDescendants(activities, activity.id) : new Set<number>()),
    [activities, editing, activity?.id],
  );

  const apply = (changes: Partial<ActivityFormState>, field?: FormField) => {
    const next = { ...state, ...changes };
    setState(next);
    if (!field) return;
    setTouched((current) => ({ ...current, [field]: true }));
    if (field === 'goal' || field === 'trackable') {
      setErrors((current) => ({ ...current, [field]: undefined }));
    } else if (submitted || errors[field]) {
      const message = validateActivityForm(next, context)[field];
      setErrors((current) => ({ ...current, [field]: message }));
    }
  };

  const shownError = (field: FormField) =>
    (touched[field] || submitted) && errors[field] ? errors[field] : undefined;

  const toggleSection = (section: Section, open?: boolean) =>
    setOpenSections((current) => ({ ...current, [section]: open ?? !current[section] }));

  const submit = async (event?: Event) => {
    event?.preventDefault();
    if (busy) return;
    setSubmitted(true);
    setGeneralError(undefined);
    const found = validateActivityForm(state, context);
    setErrors(found);
    if (hasErrors(found)) {
      setOpenSections((current) => ({
        assignments:
          current.assignments || (found.assignments !== undefined && state.trackableEnabled),
        goal: current.goal || (found.goal !== undefined && state.goalEnabled),
      }));
      window.clearTimeout(scrollTimer.current);
      scrollTimer.current = window.setTimeout(() => {
        const first = rootRef.current?.querySelector('.field-error');
        if (first && typeof first.scrollIntoView === 'function') {
          first.scrollIntoView({ block: 'center', behavior: 'smooth' });
        }
      }, ERROR_SCROLL_DELAY_MS);
      return;
    }
    const body = buildActivityRequest(state, context);
    if (editing) {
      // The activities facade reports a refused update in a toast; the dialog is gone by then.
      onSubmit(body, activity.id).catch(() => {});
      onClose();
      return;
    }
    setBusy(true);
    try {
      await onSubmit(body, null);
      if (live.current) onClose();
    } catch (err) {
      if (!live.current || isSessionExpired(err)) return;
      const { fields, general } = creationFailureMessages(err);
      setErrors(fields);
      setTouched({ name: true, assignments: true, goal: true, trackable: true });
      setGeneralError(general);
      if (fields.assignments) toggleSection('assignments', true);
      if (fields.goal) toggleSection('goal', true);
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const titleId = `${baseId}-title`;
  const descriptionId = `${baseId}-description`;
  const title = editing ? 'Edit Activity' : 'Add New Activity';
  const description = editing
    ? 'Update activity settings'
    : useAreas
      ? 'Create a new activity with area assignments'
      : 'Create a new activity to track your time';

  const slices = ringSlices(state.assignments, areas);
  const showHeaderRing =
    state.trackableEnabled &&
    useAreas &&
    !openSections.assignments &&
    state.assignments.length > 0 &&
    state.assignments.every((row) => row.area_id !== null);
  const assignmentsExpandable = useAreas || !state.trackableEnabled;
  const trackableError = shownError('trackable');

  return (
    <div
      class="dialog-backdrop plenta-activity-form-backdrop"
      onClick={(event) => event.target === event.currentTarget && close()}
    >
      <div
        ref={rootRef}
        class="dialog card plenta-activity-form"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={descriptionId}
      >
        {view === 'iconPicker' ? (
          <LazyIconPicker
            value={state.icon || null}
            color={state.iconColor}
            onColorChange={(color) => apply({ iconColor: color })}
            onSelect={(reference) => {
              apply({ icon: reference });
              setView('form');
            }}
            onClose={() => setView('form')}
          />
        ) : (
          <form class="plenta-activity-form-body" onSubmit={submit} noValidate>
            <div class="dialog-header">
              <div>
                <h2 id={titleId} class="dialog-title">
                  {title}
                </h2>
                <p id={descriptionId} class="field-hint">
                  {description}
                </p>
              </div>
              <button type="button" class="icon-button" aria-label="Close" onClick={onClose}>
                <LineGlyph node={X} size={18} />
              </button>
            </div>

            <div class="field">
              <span id={`${baseId}-icon-label`}>Icon</span>
              <div class="plenta-icon-choice">
                <button
                  type="button"
                  class="plenta-icon-button"
                  aria-labelledby={`${baseId}-icon-label`}
                  title="Choose icon"
                  onClick={() => setView('iconPicker')}
                >
                  {state.icon ? (
                    <ActivityIcon
                      icon={state.icon}
                      color={state.iconColor}
                      size={ICON_BUTTON_GLYPH_SIZE}
                      showFallback={false}
                    />
                  ) : (
                    <LineGlyph node={Plus} size={20} />
                  )}
                </button>
                {state.icon && (
                  <button
                    type="button"
                    class="icon-button"
                    title="Remove icon"
                    aria-label="Remove icon"
                    onClick={() => apply({ icon: '' })}
                  >
                    <LineGlyph node={X} />
                  </button>
                )}
              </div>
            </div>

            <div class="field">
              <label for={`${baseId}-name`}>Activity Name</label>
              <input
                id={`${baseId}-name`}
                class={shownError('name') ? 'input input-invalid' : 'input'}
                type="text"
                placeholder="e.g., Play Tennis"
                required
                aria-required="true"
                aria-invalid={shownError('name') ? 'true' : undefined}
                aria-describedby={shownError('name') ? `${baseId}-name-error` : undefined}
                value={state.name}
                onInput={(event) =>
                  apply({ name: (event.currentTarget as HTMLInputElement).value }, 'name')
                }
                onBlur={() => {
                  setTouched((current) => ({ ...current, name: true }));
                  setErrors(validateActivityForm(state, context));
                }}
              />
              <FieldError id={`${baseId}-name-error`} message={shownError('name')} />
            </div>

            <div class="field">
              <label id={`${baseId}-parent-label`} for={`${baseId}-parent`}>
                Parent Activity
              </label>
              <ActivitySelector
                id={`${baseId}-parent`}
                labelledBy={`${baseId}-parent-label`}
                activities={activities}
                value={state.parent_id}
                onChange={(id) => apply({ parent_id: id })}
                excludeId={editing ? activity.id : null}
                excludeIds={excluded}
                placeholder="None"
                searchPlaceholder="Search parent..."
                showIcons
                title="Parent activity"
                defaultView="tree"
                lockView
                suggestionSource={suggestionSource}
              />
            </div>

            {!trackableForced && (
              <FormSection
                id={`${baseId}-trackable`}
                title="Trackable Activity"
                subtitle={trackableStatus(state, useAreas)}
                open={openSections.assignments && assignmentsExpandable}
                expandable={assignmentsExpandable}
                onToggle={() => toggleSection('assignments')}
                adornment={showHeaderRing ? <AssignmentRingBadge slices={slices} /> : null}
                switchLabel="Trackable"
                switchOn={state.trackableEnabled}
                onSwitch={(on) => {
                  apply({ trackableEnabled: on }, 'trackable');
                  if (!on) toggleSection('assignments', false);
                  else if (useAreas) toggleSection('assignments', true);
                }}
              >
                {state.trackableEnabled ? (
                  <AssignmentEditor
                    rows={state.assignments}
                    areas={areas}
                    onChange={(rows) => apply({ assignments: rows }, 'assignments')}
                  />
                ) : (
                  <p class="field-hint">Enable tracking above to assign areas.</p>
                )}
              </FormSection>
            )}
            <FieldError
              id={`${baseId}-assignments-error`}
              message={state.trackableEnabled ? shownError('assignments') : undefined}
            />
            <FieldError id={`${baseId}-trackable-error`} message={trackableError} />

            <FormSection
              id={`${baseId}-goal`}
              title="Time Goal"
              subtitle="Set specific time goals or limits"
              open={openSections.goal && state.goalEnabled}
              expandable={state.goalEnabled}
              onToggle={() => toggleSection('goal')}
              switchLabel="Goal"
              switchOn={state.goalEnabled}
              onSwitch={(on) => {
                apply({ goalEnabled: on }, 'goal');
                toggleSection('goal', on);
              }}
            >
              <GoalEditor
                goalType={state.goalType}
                periodType={state.periodType}
                targetMinutes={state.targetMinutes}
                customSchedule={state.customSchedule}
                onChange={(changes: Partial<GoalDraft>) => apply(changes, 'goal')}
              />
            </FormSection>
            <FieldError id={`${baseId}-goal-error`} message={shownError('goal')} />

            {generalError && (
              <p class="error-box" role="alert">
                {generalError}
              </p>
            )}

            <div class="plenta-activity-form-footer">
              <button type="button" class="button button-outline" onClick={onClose}>
                Cancel
              </button>
              <button type="submit" class="button button-primary" disabled={busy}>
                {editing ? 'Update Activity' : busy ? 'Adding…' : 'Add Activity'}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}

function FieldError({ id, message }: { id: string; message: string | undefined }) {
  if (!message) return null;
  return (
    <p id={id} class="field-error" role="alert">
      {message}
    </p>
  );
}

interface FormSectionProps {
  id: string;
  title: string;
  subtitle: string;
  open: boolean;
  expandable: boolean;
  onToggle(): void;
  adornment?: ComponentChildren;
  switchLabel: string;
  switchOn: boolean;
  onSwitch(on: boolean): void;
  children: ComponentChildren;
}

/** A collapsible section whose header carries a switch. */
function FormSection({
  id,
  title,
  subtitle,
  open,
  expandable,
  onToggle,
  adornment,
  switchLabel,
  switchOn,
  onSwitch,
  children,
}: FormSectionProps) {
  return (
    <section class="plenta-form-section" aria-labelledby={`${id}-title`}>
      <div class="plenta-form-section-header">
        <button
          type="button"
          class="plenta-form-section-toggle"
          aria-expanded={expandable ? open : undefined}
          aria-controls={`${id}-content`}
          disabled={!expandable}
          onClick={onToggle}
        >
          <span class="plenta-form-section-text">
            <span id={`${id}-title`} class="plenta-form-section-title">
              {title}
            </span>
            <span class="field-hint">{subtitle}</span>
          </span>
          {adornment}
          {expandable && (
            <span class={open ? 'plenta-chevron open' : 'plenta-chevron'}>
              <LineGlyph node={ChevronDown} />
            </span>
          )}
        </button>
        <button
          type="button"
          role="switch"
          class={switchOn ? 'plenta-switch on' : 'plenta-switch'}
          aria-checked={switchOn}
          aria-label={switchLabel}
          onClick={() => onSwitch(!switchOn)}
        >
          <span class="plenta-switch-thumb" />
        </button>
      </div>
      {open && (
        <div id={`${id}-content`} class="plenta-form-section-content">
          {children}
        </div>
      )}
    </section>
  );
}
