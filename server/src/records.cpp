/*
 * Turns the stored records into the JSON objects the client reads. Times go through
 * timeutil::format_iso, and optional text becomes null when it is absent. The functions are
 * independent of each other: user lays stored settings over fixed defaults, and activity and entry
 * also take day figures that the caller works out.
 */
#include "records.h"

#include "validation.h"

#include <cmath>

namespace records {

json optional_text(const std::optional<std::string>& s) {
    return s ? json(*s) : json(nullptr);
}

// has_password tells only whether a hash is stored; the hash itself never goes into the output.
json user(const User& u) {
    json out = {
        {"id", u.id},
        {"email", u.email},
        {"is_email_verified", u.is_email_verified},
        {"has_password", u.password_hash.has_value()},
        {"timezone", u.timezone},
        {"use_areas", u.use_areas},
        {"date_joined", timeutil::format_iso(u.created_at)},
        {"pomodoro_enabled", false},
        {"pomodoro_nudge_dismissed", false},
    };
    // Every pomodoro field starts as null, with enabled and nudge_dismissed as false. Then each
    // stored setting accepted by validation::is_pomodoro_setting overwrites its key, and all other
    // keys in settings are left out.
    for (const char* name :
         {"pomodoro_focus_duration", "pomodoro_short_break_duration",
          "pomodoro_long_break_duration", "pomodoro_sessions_before_long_break",
          "pomodoro_auto_switch_mode", "pomodoro_extra_focus_minutes",
          "pomodoro_extra_break_minutes", "pomodoro_prompt_activity_switch",
          "pomodoro_sound_focus_end", "pomodoro_sound_break_end", "pomodoro_sound_extra_time"})
        out[name] = nullptr;
    for (auto it = u.settings.begin(); it != u.settings.end(); ++it)
        if (validation::is_pomodoro_setting(it.key()))
            out[it.key()] = it.value();
    return out;
}

json area(const Area& a) {
    return {{"id", a.id},
            {"name", a.name},
            {"color", optional_text(a.color)},
            {"order", a.position},
            {"created_at", timeutil::format_iso(a.created_at)},
            {"updated_at", timeutil::format_iso(a.updated_at)}};
}

json tracked_time(int64_t seconds) {
    // Negative values clamp to zero. For example, 3725 seconds becomes 1 hour, 2 minutes and 5
    // seconds.
    if (seconds < 0)
        seconds = 0;
    return {{"hours", seconds / 3600}, {"minutes", seconds % 3600 / 60}, {"seconds", seconds % 60}};
}

json activity(const Activity& a, int64_t today_seconds) {
    json assignments = json::array();
    for (const auto& as : a.assignments)
        assignments.push_back(
            {{"area_id", as.area_id}, {"area_name", as.area_name}, {"percentage", as.percentage}});
    return {{"id", a.id},
            {"name", a.name},
            {"icon", optional_text(a.icon)},
            {"icon_color", optional_text(a.icon_color)},
            {"parent_id", a.parent_id ? json(*a.parent_id) : json(nullptr)},
            {"order", a.position},
            {"trackable", a.trackable},
            {"goal", a.goal},
            {"assignments", assignments},
            {"todayTrackedTime", tracked_time(today_seconds)},
            {"created_at", timeutil::format_iso(a.created_at)},
            {"updated_at", timeutil::format_iso(a.updated_at)}};
}

json entry(const Entry& e, std::optional<Millis> day_start) {
    json duration = nullptr;
    if (e.end_time)
        duration = std::round(static_cast<double>(*e.end_time - e.start_time) / 600.0) / 100.0;
    json today_start = nullptr;
    // Set only when the entry began before the start of the day it is shown for, so the client can
    // show where the day starts.
    if (day_start && e.start_time < *day_start)
        today_start = timeutil::format_iso(*day_start);
    return {{"id", e.id},
            {"activity_id", e.activity_id},
            {"activity_name", e.activity_name},
            {"activity_icon", optional_text(e.activity_icon)},
            {"activity_icon_color", optional_text(e.activity_icon_color)},
            {"start_time", timeutil::format_iso(e.start_time)},
            {"end_time", e.end_time ? json(timeutil::format_iso(*e.end_time)) : json(nullptr)},
            {"duration", duration},
            {"is_active", e.running()},
            {"today_start_time", today_start},
            {"created_at", timeutil::format_iso(e.created_at)},
            {"updated_at", timeutil::format_iso(e.updated_at)}};
}

json tile(const Tile& t) {
    return {{"activityId", t.activity_id}, {"col", t.col}, {"row", t.row}};
}

} // namespace records
