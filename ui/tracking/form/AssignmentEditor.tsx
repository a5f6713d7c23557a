import { Plus, Trash2 } from 'lucide';
import { areaDotColor } from '../icons';
import type { Area } from '../records';
import { LineGlyph } from '../../frame/icons';
import { AssignmentRingEditor, ringSlices } from './AssignmentRing';
import {
  MAX_PERCENTAGE,
  MIN_PERCENTAGE,
  addAssignmentRow,
  areasForRow,
  everyAreaUsed,
  parsePercentage,
  removeAssignmentRow,
  setRowArea,
  setRowPercentage,
} from './assignments';
import type { AssignmentRow } from './formState';

export interface AssignmentEditorProps {
  rows: readonly AssignmentRow[];
  areas: readonly Area[];
  onChange(rows: AssignmentRow[]): void;
}

/** The area split as a list of rows and, once every row has an area, as a draggable ring. */
export function AssignmentEditor({ rows, areas, onChange }: AssignmentEditorProps) {
  const showRing = rows.length > 0 && rows.every((row) => row.area_id !== null);
  return (
    <div class="plenta-assignments">
      {rows.length === 0 ? (
        <p class="field-hint">No area assignments yet.</p>
      ) : (
        <ul class="plenta-assignment-rows">
          {rows.map((row, index) => {
            const choices = areasForRow(rows, areas, index);
            const area = areas.find((candidate) => candidate.id === row.area_id);
            return (
              <li key={index} class="plenta-assignment-row">
                <span
                  class="plenta-area-dot"
                  style={{ background: area ? areaDotColor(area.color) : 'transparent' }}
                  aria-hidden="true"
                />
                <select
                  class="input"
                  aria-label={`Area ${index + 1}`}
                  value={row.area_id === null ? '' : String(row.area_id)}
                  onChange={(event) => {
                    const text = (event.currentTarget as HTMLSelectElement).value;
                    onChange(setRowArea(rows, index, text === '' ? null : Number(text)));
                  }}
                >
                  <option value="">Select area...</option>
                  {choices.map((choice) => (
                    <option key={choice.id} value={String(choice.id)}>
                      {choice.name}
                    </option>
                  ))}
                </select>
                <span class="plenta-percentage">
                  <input
                    class="input"
                    type="number"
                    inputMode="numeric"
                    min={MIN_PERCENTAGE}
                    max={MAX_PERCENTAGE}
                    aria-label={`Percentage of ${area?.name ?? `area ${index + 1}`}`}
                    value={row.percentage}
                    onChange={(event) =>
                      onChange(
                        setRowPercentage(
                          rows,
                          index,
                          parsePercentage((event.currentTarget as HTMLInputElement).value),
                        ),
                      )
                    }
                  />
                  <span aria-hidden="true">%</span>
                </span>
                <button
                  type="button"
                  class="icon-button"
                  aria-label={`Remove ${area?.name ?? `area ${index + 1}`}`}
                  onClick={() => onChange(removeAssignmentRow(rows, index))}
                >
                  <LineGlyph node={Trash2} />
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <button
        type="button"
        class="button button-outline"
        disabled={everyAreaUsed(rows, areas)}
        onClick={() => onChange(addAssignmentRow(rows, areas))}
      >
        <LineGlyph node={Plus} />
        Add Area
      </button>
      {showRing && (
        <AssignmentRingEditor
          slices={ringSlices(rows, areas)}
          onChange={(percentages) =>
            onChange(rows.map((row, index) => ({ ...row, percentage: percentages[index]! })))
          }
        />
      )}
    </div>
  );
}
