// The rows of an activity's area split: adding, removing and retyping a row keep the
// total at 100 where that is possible, the way the list editor promises.
import type { Area } from '../records';
import type { AssignmentRow } from './formState';

export const MIN_PERCENTAGE = 1;
export const MAX_PERCENTAGE = 100;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** n shares of 100: floor(100 / n) each, the first rows taking one more until 100 is reached. */
export function evenShares(n: number): number[] {
  if (n <= 0) return [];
  const base = Math.floor(100 / n);
  const extra = 100 - n * base;
  return Array.from({ length: n }, (_, index) => base + (index < extra ? 1 : 0));
}

export function redistributeEvenly(rows: readonly AssignmentRow[]): AssignmentRow[] {
  const shares = evenShares(rows.length);
  return rows.map((row, index) => ({ ...row, percentage: shares[index]! }));
}

/** Areas the row at `index` may choose: those no other row uses. */
export function areasForRow(
  rows: readonly AssignmentRow[],
  areas: readonly Area[],
  index: number,
): Area[] {
  const taken = new Set(rows.filter((_, i) => i !== index).map((row) => row.area_id));
  return areas.filter((area) => !taken.has(area.id));
}

export function everyAreaUsed(rows: readonly AssignmentRow[], areas: readonly Area[]): boolean {
  const used = new Set(rows.map((row) => row.area_id));
  return areas.every((area) => used.has(area.id));
}

/** Appends a row for the first unused area (none when all are used) and evens out the split. */
export function addAssignmentRow(
  rows: readonly AssignmentRow[],
  areas: readonly Area[],
): AssignmentRow[] {
  const used = new Set(rows.map((row) => row.area_id));
  const free = areas.find((area) => !used.has(area.id));
  return redistributeEvenly([...rows, { area_id: free ? free.id : null, percentage: 0 }]);
}

export function removeAssignmentRow(
  rows: readonly AssignmentRow[],
  index: number,
): AssignmentRow[] {
  return redistributeEvenly(rows.filter((_, i) => i !== index));
}

export function setRowArea(
  rows: readonly AssignmentRow[],
  index: number,
  areaId: number | null,
): AssignmentRow[] {
  return rows.map((row, i) => (i === index ? { ...row, area_id: areaId } : row));
}

/** The number typed into a percentage field; empty or unreadable counts as 0. */
export function parsePercentage(text: string): number {
  const value = Number.parseInt(text.trim(), 10);
  return Number.isFinite(value) ? value : 0;
}

/**
 * Row `index` takes `typed` (held within 1 and 100); the other rows give or take the
 * difference in proportion to their size, none going below 1.
 */
export function setRowPercentage(
  rows: readonly AssignmentRow[],
  index: number,
  typed: number,
): AssignmentRow[] {
  const target = rows[index];
  if (!target) return [...rows];
  const p = clamp(Math.round(typed), MIN_PERCENTAGE, MAX_PERCENTAGE);
  const old = target.percentage;
  const next = rows.map((row) => ({ ...row }));
  next[index]!.percentage = p;
  if (rows.length === 1 || p === old) return next;

  const others = next.map((_, i) => i).filter((i) => i !== index);
  const otherSum = others.reduce((sum, i) => sum + rows[i]!.percentage, 0);

  if (otherSum === 0) {
    const remaining = Math.max(0, 100 - p);
    const base = Math.floor(remaining / others.length);
    const extra = remaining - base * others.length;
    others.forEach((i, position) => {
      next[i]!.percentage = base + (position < extra ? 1 : 0);
    });
    return next;
  }

  for (const i of others) {
    const share = rows[i]!.percentage;
    next[i]!.percentage = Math.max(
      MIN_PERCENTAGE,
      share + Math.round((-(p - old) * share) / otherSum),
    );
  }
  const difference = 100 - next.reduce((sum, row) => sum + row.percentage, 0);
  if (difference !== 0) {
    let taker = -1;
    for (const i of others) {
      const value = next[i]!.percentage;
      const mayTake = difference > 0 || value > MIN_PERCENTAGE;
      if (mayTake && (taker < 0 || value > next[taker]!.percentage)) taker = i;
    }
    if (taker >= 0) {
      next[taker]!.percentage = Math.max(MIN_PERCENTAGE, next[taker]!.percentage + difference);
    }
  }
  return next;
}
