/*
 * Tests local-day boundaries across daylight-saving changes, ISO instant parsing and UTC
 * formatting, and strict parsing of dates and time zone names. day_range turns a zone and a
 * calendar date into a UTC millisecond range, and local_date_of maps an instant back to its local
 * date. Taken together, the two confirm where the range begins and ends.
 */
#include "timeutil.h"

#include <gtest/gtest.h>

namespace {

using timeutil::LocalDate;

TEST(TimeUtil, LocalDaysAroundDaylightSavingChanges) {
    struct Case {
        const char* zone;
        LocalDate day;
        const char* starts;
        int hours;
    } cases[] = {
        {"UTC", {2025, 3, 30}, "2025-03-30T00:00:00.000Z", 24},
        {"Europe/Berlin", {2025, 3, 30}, "2025-03-29T23:00:00.000Z", 23},
        {"Europe/Berlin", {2025, 10, 26}, "2025-10-25T22:00:00.000Z", 25},
        {"America/New_York", {2025, 3, 9}, "2025-03-09T05:00:00.000Z", 23},
        {"Asia/Kolkata", {2025, 1, 1}, "2024-12-31T18:30:00.000Z", 24},
        // Midnight did not exist in São Paulo on 4 November 2018: the day began at 01:00.
        {"America/Sao_Paulo", {2018, 11, 4}, "2018-11-04T03:00:00.000Z", 23},
        {"Pacific/Kiritimati", {2025, 6, 1}, "2025-05-31T10:00:00.000Z", 24},
    };
    // The range is half-open: its start and end - 1 both map back to the same local date. Its
    // length is 23 or 25 hours on change days. Berlin on 30 March 2025 starts at 23:00Z the day
    // before (UTC+1) and lasts 23 hours. Kolkata at +5:30 starts at 18:30Z and Kiritimati at +14
    // at 10:00Z the previous day.
    for (const auto& c : cases) {
        auto range = timeutil::day_range(c.zone, c.day);
        EXPECT_EQ(timeutil::format_iso(range.start), c.starts) << c.zone;
        EXPECT_EQ(range.end - range.start, c.hours * 3600000LL) << c.zone;
        EXPECT_EQ(timeutil::local_date_of(c.zone, range.start), c.day) << c.zone;
        EXPECT_EQ(timeutil::local_date_of(c.zone, range.end - 1), c.day) << c.zone;
    }
}

TEST(TimeUtil, ParsesInstantsWithAnyZoneAndFormatsUtcWithMilliseconds) {
    struct Case {
        const char* text;
        const char* utc;
    } cases[] = {
        {"2025-03-01T08:15:30.123Z", "2025-03-01T08:15:30.123Z"},
        {"2025-03-01T08:15:30Z", "2025-03-01T08:15:30.000Z"},
        {"2025-03-01T09:15:30+01:00", "2025-03-01T08:15:30.000Z"},
        {"2025-03-01T08:15:30", "2025-03-01T08:15:30.000Z"},
    };
    for (const auto& c : cases) {
        // A trailing Z, a numeric offset and no zone at all (read as UTC) are all accepted, with
        // or without a fraction. format_iso always writes UTC with three millisecond digits.
        auto t = timeutil::parse_iso(c.text);
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(timeutil::format_iso(*t), c.utc);
    }
    // A date without a time and month 13 are both refused.
    for (const char* bad : {"", "yesterday", "2025-13-01T00:00:00Z", "2025-03-01"})
        EXPECT_FALSE(timeutil::parse_iso(bad)) << bad;
}

TEST(TimeUtil, DatesAndZonesAreStrict) {
    // 29 February is valid in 2024 but not in 2025. The format is exactly zero-padded YYYY-MM-DD
    // with nothing after it, and year 0000 is refused.
    EXPECT_TRUE(timeutil::parse_date("2024-02-29"));
    for (const char* bad : {"2025-02-29", "2025-2-01", "2025-02-01x", "20250201", "0000-01-01"})
        EXPECT_FALSE(timeutil::parse_date(bad)) << bad;
    // Region names with two or three levels, such as Europe/Kiev, and Etc/GMT+5 are accepted.
    // Absolute and relative paths, POSIX rule strings and bare offsets are refused.
    for (const char* good : {"UTC", "Europe/Kiev", "America/Argentina/Buenos_Aires", "Etc/GMT+5"})
        EXPECT_TRUE(timeutil::is_valid_time_zone(good)) << good;
    for (const char* bad :
         {"", "Mars/Base", "/etc/localtime", "../../etc/passwd", "EST5EDT,M3.2.0", "+03:00"})
        EXPECT_FALSE(timeutil::is_valid_time_zone(bad)) << bad;
}

} // namespace
