/** Minutes form: "0m", "1h", "2h 5m" (statistics and goal views). */
export function formatMinutes(minutes: number): string {
  const m = Math.round(minutes);
  const h = Math.floor(m / 60);
  const r = m - h * 60;
  if (h === 0) return `${r}m`;
  if (r === 0) return `${h}h`;
  return `${h}h ${r}m`;
}

/** Minutes form for goal views, which write "No goal" for a missing value. */
export function formatGoalMinutes(minutes: number | null | undefined): string {
  if (typeof minutes !== 'number' || Number.isNaN(minutes)) return 'No goal';
  return formatMinutes(minutes);
}

/** Seconds form: "1h 2m 5s", "1m 5s", "5s" (history lists). */
export function formatSeconds(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const x = s % 60;
  if (h > 0) return `${h}h ${m}m ${x}s`;
  if (m > 0) return `${m}m ${x}s`;
  return `${x}s`;
}

/**
 * Fractional-minutes form: 90.5 → "1h 30m 30s" (year lists). Rounding to whole seconds
 * first lets 59.999 minutes carry to "1h 0m 0s" rather than read "59m 60s".
 */
export function formatFractionalMinutes(minutes: number): string {
  return formatSeconds(Math.round(minutes * 60));
}
