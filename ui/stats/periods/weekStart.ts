/** Monday, for a locale that reports no week information. */
export const DEFAULT_WEEK_START_DAY = 1;

interface WeekInfo {
  firstDay?: number;
}

/** Both the older accessor and the newer method exist in engines we run on. */
interface LocaleWithWeekInfo extends Intl.Locale {
  getWeekInfo?: () => WeekInfo;
  weekInfo?: WeekInfo;
}

/** The locale the interface formats with: the web view's default. */
export function interfaceLocale(): string {
  try {
    return new Intl.DateTimeFormat().resolvedOptions().locale;
  } catch {
    return 'en-US';
  }
}

/**
 * First day of the user's week, 0 (Sunday) to 6 (Saturday), from the locale's week
 * information (which counts 1 = Monday … 7 = Sunday). Computed on each use so that a
 * changed locale takes effect at once.
 */
export function weekStartDay(locale: string = interfaceLocale()): number {
  try {
    const tag = new Intl.Locale(locale) as LocaleWithWeekInfo;
    const info = typeof tag.getWeekInfo === 'function' ? tag.getWeekInfo() : tag.weekInfo;
    const firstDay = info?.firstDay;
    if (
      typeof firstDay === 'number' &&
      Number.isInteger(firstDay) &&
      firstDay >= 1 &&
      firstDay <= 7
    ) {
      return firstDay % 7;
    }
  } catch {
    // An unknown or malformed locale tag falls through to the default.
  }
  return DEFAULT_WEEK_START_DAY;
}
