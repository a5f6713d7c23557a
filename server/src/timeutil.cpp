/*
 * Converts between millisecond instants and ISO text, calendar dates and local times in named
 * zones, using GLib's date and zone types. Instants are floored to whole seconds before GLib sees
 * them. Zones come from a process-wide cache guarded by a mutex and are handed out as extra
 * references that the smart pointers release. day_start, and day_range built on it, turn a local
 * date into the instant the day begins, stepping past daylight-saving gaps.
 */
#include "timeutil.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <glib.h>
#include <map>
#include <memory>
#include <mutex>

namespace timeutil {
namespace {

// These deleters let unique_ptr release GLib objects with the matching unref call instead of
// delete.
struct TzDeleter {
    void operator()(GTimeZone* tz) const { g_time_zone_unref(tz); }
};
struct DtDeleter {
    void operator()(GDateTime* dt) const { g_date_time_unref(dt); }
};
using TzPtr = std::unique_ptr<GTimeZone, TzDeleter>;
using DtPtr = std::unique_ptr<GDateTime, DtDeleter>;

// Building a GTimeZone parses the zone file, which costs more than the rest of a request, so
// each zone is made once. Unknown names were validated on input; falling back to UTC keeps a
// broken row readable.
TzPtr zone_or_utc(const std::string& name) {
    static std::mutex lock;
    // The map keeps one reference per zone name for the life of the process; each call adds a
    // reference that the returned TzPtr drops, so callers never release the cached one.
    static std::map<std::string, GTimeZone*> zones;
    std::lock_guard guard(lock);
    auto it = zones.find(name);
    if (it == zones.end()) {
        GTimeZone* tz = g_time_zone_new_identifier(name.c_str());
        // A name GLib cannot load is cached as UTC under that name, so the lookup is not retried.
        if (!tz)
            tz = g_time_zone_new_utc();
        it = zones.emplace(name, tz).first;
    }
    return TzPtr(g_time_zone_ref(it->second));
}

DtPtr local_of(const std::string& zone, Millis t) {
    auto tz = zone_or_utc(zone);
    // Floor division, so negative instants round down: -1 ms gives second -1, not 0. The fraction
    // is dropped; callers read only the date, hour, minute and weekday.
    GDateTime* utc = g_date_time_new_from_unix_utc(t >= 0 ? t / 1000 : (t - 999) / 1000);
    GDateTime* local = g_date_time_to_timezone(utc, tz.get());
    g_date_time_unref(utc);
    return DtPtr(local);
}

Millis to_millis(GDateTime* dt) {
    // Whole seconds times 1000 plus the microsecond field cut to milliseconds: 12 s and 345678 µs
    // give 12345.
    return static_cast<Millis>(g_date_time_to_unix(dt)) * 1000 +
           g_date_time_get_microsecond(dt) / 1000;
}

} // namespace

Millis now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_iso(Millis t) {
    // Example of the floor: t = -1 gives secs = -1 and ms = 999, which prints as
    // 1969-12-31T23:59:59.999Z rather than a negative millisecond field.
    Millis secs = t >= 0 ? t / 1000 : (t - 999) / 1000;
    int ms = static_cast<int>(t - secs * 1000);
    time_t tt = static_cast<time_t>(secs);
    struct tm tm {};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

std::optional<Millis> parse_iso(const std::string& text) {
    // Texts outside 10 to 64 characters are rejected before GLib parses them.
    if (text.size() < 10 || text.size() > 64)
        return std::nullopt;
    GTimeZone* utc = g_time_zone_new_utc();
    GDateTime* dt = g_date_time_new_from_iso8601(text.c_str(), utc);
    g_time_zone_unref(utc);
    if (!dt)
        return std::nullopt;
    Millis t = to_millis(dt);
    g_date_time_unref(dt);
    return t;
}

std::optional<LocalDate> parse_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // Positions 4 and 7 were checked as dashes, and every other position must be a digit, so stoi
    // below only ever sees digits.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    LocalDate d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                std::stoi(text.substr(8, 2))};
    // The year check comes first because GDate has no year 0; g_date_valid_dmy then rejects days
    // such as 2023-02-29.
    if (d.year < 1 ||
        !g_date_valid_dmy(static_cast<GDateDay>(d.day), static_cast<GDateMonth>(d.month),
                          static_cast<GDateYear>(d.year)))
        return std::nullopt;
    return d;
}

std::string format_date(const LocalDate& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

LocalDate add_days(const LocalDate& d, int days) {
    GDate* g = g_date_new_dmy(static_cast<GDateDay>(d.day), static_cast<GDateMonth>(d.month),
                              static_cast<GDateYear>(d.year));
    // GDate carries over month and year ends: 2024-02-28 plus 2 gives 2024-03-01. Negative counts
    // subtract.
    if (days >= 0)
        g_date_add_days(g, static_cast<guint>(days));
    else
        g_date_subtract_days(g, static_cast<guint>(-days));
    LocalDate r{g_date_get_year(g), g_date_get_month(g), g_date_get_day(g)};
    g_date_free(g);
    return r;
}

bool is_valid_time_zone(const std::string& iana_name) {
    if (iana_name.empty() || iana_name.size() > 64)
        return false;
    // Only names from the zone database: no POSIX TZ strings, offsets or file paths.
    if (iana_name.find("..") != std::string::npos || iana_name.front() == '/')
        return false;
    for (char c : iana_name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '/' || c == '_' || c == '-' || c == '+';
        if (!ok)
            return false;
    }
    // UTC is accepted without asking GLib, which returns NULL for identifiers it cannot load.
    if (iana_name == "UTC")
        return true;
    GTimeZone* tz = g_time_zone_new_identifier(iana_name.c_str());
    if (!tz)
        return false;
    g_time_zone_unref(tz);
    return true;
}

Millis day_start(const std::string& zone, const LocalDate& d) {
    auto tz = zone_or_utc(zone);
    // A midnight inside a gap does not exist; walk forward to the first local time that does.
    for (int minute = 0; minute < 24 * 60; minute += 15) {
        GDateTime* dt =
            g_date_time_new(tz.get(), d.year, d.month, d.day, minute / 60, minute % 60, 0);
        if (!dt)
            continue;
        // This check rejects a result whose local day or time differs from what was asked, as for
        // a midnight the zone skips. With 15-minute steps, a gap that ends at 01:00 yields 01:00.
        bool same_day = g_date_time_get_day_of_month(dt) == d.day &&
                        g_date_time_get_hour(dt) * 60 + g_date_time_get_minute(dt) == minute;
        Millis t = to_millis(dt);
        g_date_time_unref(dt);
        if (same_day)
            return t;
    }
    // Reached only when none of the 96 quarter hours matched; the day then starts at midnight UTC.
    auto utc = zone_or_utc("UTC");
    GDateTime* dt = g_date_time_new(utc.get(), d.year, d.month, d.day, 0, 0, 0);
    Millis t = to_millis(dt);
    g_date_time_unref(dt);
    return t;
}

Range day_range(const std::string& zone, const LocalDate& d) {
    return {day_start(zone, d), day_start(zone, add_days(d, 1))};
}

LocalDate local_date_of(const std::string& zone, Millis t) {
    auto dt = local_of(zone, t);
    return {g_date_time_get_year(dt.get()), g_date_time_get_month(dt.get()),
            g_date_time_get_day_of_month(dt.get())};
}

int local_minute_of_day(const std::string& zone, Millis t) {
    auto dt = local_of(zone, t);
    return g_date_time_get_hour(dt.get()) * 60 + g_date_time_get_minute(dt.get());
}

int local_weekday(const std::string& zone, Millis t) {
    auto dt = local_of(zone, t);
    return g_date_time_get_day_of_week(dt.get());
}

} // namespace timeutil
