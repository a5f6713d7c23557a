#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Instants are milliseconds since the Unix epoch, UTC.
using Millis = int64_t;

namespace timeutil {

Millis now_ms();

// "2025-03-01T08:15:30.123Z"
std::string format_iso(Millis t);

// Any ISO 8601 instant with a zone designator; a text without one is read as UTC.
std::optional<Millis> parse_iso(const std::string& text);

struct LocalDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const LocalDate&) const = default;
};

// Strict "yyyy-MM-dd" of an existing calendar day.
std::optional<LocalDate> parse_date(const std::string& text);
std::string format_date(const LocalDate& d);
LocalDate add_days(const LocalDate& d, int days);

bool is_valid_time_zone(const std::string& iana_name);

// The instant a local calendar day begins in the zone. When local midnight falls into a
// daylight-saving gap, the day begins at the first local time that exists.
Millis day_start(const std::string& zone, const LocalDate& d);

// [start, end) of the local day; 23, 24 or 25 hours long around daylight-saving changes.
struct Range {
    Millis start = 0;
    Millis end = 0;
};
Range day_range(const std::string& zone, const LocalDate& d);

LocalDate local_date_of(const std::string& zone, Millis t);

// Minutes since local midnight and ISO weekday (1 = Monday .. 7 = Sunday) of an instant.
int local_minute_of_day(const std::string& zone, Millis t);
int local_weekday(const std::string& zone, Millis t);

} // namespace timeutil
