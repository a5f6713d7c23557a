import { useEffect, useMemo, useState } from 'preact/hooks';
import type { DataCache } from '../../services/dataCache';
import { formatCalendarDay } from '../../stats/periods/calendar';
import { weekStartDay } from '../../stats/periods/weekStart';
import type { StatisticsResult } from '../../stats/records';
import type { Activity, TimeEntry } from '../records';
import { minutesByActivity, withPeriodFigures, type TrackPeriod } from './periodFigures';

export interface PeriodFigures {
  activities: readonly Activity[];
  /** A statistics request is running (the panel is drawn faded). */
  loading: boolean;
}

/**
 * The displayed activity list: the cached one in "day" mode, otherwise with the period's
 * figures and summed goals. Statistics are asked for again whenever the period or the
 * activity list changes; a failure keeps the previous figures.
 */
export function usePeriodFigures(
  cache: DataCache,
  period: TrackPeriod,
  activities: readonly Activity[],
  currentEntry: TimeEntry | null,
): PeriodFigures {
  const [result, setResult] = useState<{ period: TrackPeriod; stats: StatisticsResult } | null>(
    null,
  );
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    if (period === 'day') {
      setLoading(false);
      return undefined;
    }
    let live = true;
    setLoading(true);
    cache
      .fetchStatistics(
        { groupBy: 'activity', periodType: period, date: formatCalendarDay(new Date()) },
        true,
      )
      .then(
        (stats) => {
          if (live && stats) setResult({ period, stats });
        },
        (err: unknown) => console.error('Failed to fetch period stats:', err),
      )
      .finally(() => {
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [cache, period, activities]);

  const running = currentEntry?.is_active !== false ? currentEntry : null;
  const runningKey = running
    ? `${running.activity_id}@${running.today_start_time || running.start_time}`
    : '';
  const displayed = useMemo(() => {
    if (period === 'day' || !result || result.period !== period) return activities;
    return withPeriodFigures(
      activities,
      minutesByActivity(result.stats),
      period,
      running,
      Date.now(),
      weekStartDay(),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [period, result, activities, runningKey]);

  return { activities: displayed, loading };
}
