/*
 * Does calendar arithmetic on LocalDate through GLib's GDate. It finds the day, week, month,
 * quarter or year around a date, steps back by whole periods, labels periods, and works out how
 * many minutes a goal JSON asks for. goal_for_period runs each day of a Period through
 * goal_target, so the rules for periodType and customSchedule live in one function.
 */
#include "periods.h"

#include <glib.h>

namespace periods {

int days_in_month(int year, int month) {
    return g_date_get_days_in_month(static_cast<GDateMonth>(month), static_cast<GDateYear>(year));
}

int weekday(const LocalDate& d) {
    GDate* g = g_date_new_dmy(static_cast<GDateDay>(d.day), static_cast<GDateMonth>(d.month),
                              static_cast<GDateYear>(d.year));
    int iso = g_date_get_weekday(g); // 1 = Monday .. 7 = Sunday
    g_date_free(g);
    // GLib numbers Monday 1 to Sunday 7; taking it modulo 7 makes Sunday 0 and leaves Monday to
    // Saturday as 1 to 6.
    return iso % 7;
}

namespace {

LocalDate add_months(const LocalDate& d, int months) {
    // Counting months from year zero turns the year carry into a division. For example, 2024-03-31
    // minus one month gives index 24290, which is February 2024, and the day is clamped to 29.
    int index = d.year * 12 + (d.month - 1) + months;
    int year = index / 12, month = index % 12 + 1;
    return {year, month, std::min(d.day, days_in_month(year, month))};
}

Period month_of(const LocalDate& d) {
    return {{d.year, d.month, 1}, {d.year, d.month, days_in_month(d.year, d.month)}};
}

} // namespace

std::optional<Period> containing(const std::string& type, const LocalDate& a, int week_start_day) {
    if (type == "day")
        return Period{a, a};
    if (type == "week") {
        // Days back to the start of the week, for example a Wednesday (3) goes back 2 when weeks
        // start on Monday (1), and goes back 6 when they start on Thursday (4).
        int back = (weekday(a) - week_start_day + 7) % 7;
        LocalDate first = timeutil::add_days(a, -back);
        return Period{first, timeutil::add_days(first, 6)};
    }
    if (type == "month")
        return month_of(a);
    if (type == "quarter") {
        // Rounds down to the quarter's first month, for example month 8 gives (7 / 3) * 3 + 1 = 7,
        // so the period runs from July 1 to September 30.
        int first_month = (a.month - 1) / 3 * 3 + 1;
        return Period{{a.year, first_month, 1},
                      {a.year, first_month + 2, days_in_month(a.year, first_month + 2)}};
    }
    if (type == "year")
        return Period{{a.year, 1, 1}, {a.year, 12, 31}};
    return std::nullopt;
}

Period step_back(const std::string& type, const LocalDate& anchor, int week_start_day, int steps) {
    // Moves back 7 * steps days and then takes the week around that day, so the result stays
    // aligned to week_start_day.
    if (type == "week")
        return *containing("week", timeutil::add_days(anchor, -7 * steps), week_start_day);
    if (type == "month")
        return month_of(add_months({anchor.year, anchor.month, 1}, -steps));
    // Every other type, "quarter" and "year" included, moves back by days and gives a one-day
    // period.
    LocalDate d = timeutil::add_days(anchor, -steps);
    return {d, d};
}

std::string label(const std::string& type, const Period& p) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Only the first day is labelled: "Mar 2024" for a month and "Mar 5" for anything else. The
    // month must be 1 to 12 to index the table.
    const char* m = months[p.first.month - 1];
    if (type == "month")
        return std::string(m) + " " + std::to_string(p.first.year);
    return std::string(m) + " " + std::to_string(p.first.day);
}

std::optional<int> goal_target(const nlohmann::json& goal, const LocalDate& day) {
    if (!goal.is_object())
        return std::nullopt;
    std::string period = goal.value("periodType", "");
    // A missing targetMinutes reads as 0 and a missing periodType as empty, which matches no
    // branch and ends in nullopt.
    int target = goal.value("targetMinutes", 0);
    int wd = weekday(day);
    bool weekend = wd == 0 || wd == 6;
    if (period == "daily")
        return target;
    if (period == "workday")
        return weekend ? std::nullopt : std::optional<int>(target);
    if (period == "weekend")
        return weekend ? std::optional<int>(target) : std::nullopt;
    // "weekly" and "monthly" apply only when customSchedule.type names the same kind and schedule
    // is an object; otherwise the result is nullopt.
    auto schedule = goal.value("customSchedule", nlohmann::json());
    if (!schedule.is_object() || !schedule.contains("schedule") ||
        !schedule["schedule"].is_object())
        return std::nullopt;
    const auto& days = schedule["schedule"];
    auto value = [&](const std::string& key) {
        auto it = days.find(key);
        // Days that are missing, or that hold a value other than an integer, count as 0.
        return it != days.end() && it->is_number_integer() ? it->get<int>() : 0;
    };
    if (period == "weekly" && schedule.value("type", "") == "weekly") {
        static const char* names[] = {"sunday",   "monday", "tuesday", "wednesday",
                                      "thursday", "friday", "saturday"};
        return std::max(0, value(names[wd]));
    }
    if (period == "monthly" && schedule.value("type", "") == "monthly") {
        int last = days_in_month(day.year, day.month);
        if (value(std::to_string(day.day)) > 0)
            return value(std::to_string(day.day));
        // On the month's last day, a "last" entry applies first, then the first positive entry for
        // a day this month lacks. For example, on 28 February in a non-leap year the keys "29",
        // "30" and "31" are tried, so a goal set for the 31st still counts in short months.
        if (day.day == last) {
            if (value("last") > 0)
                return value("last");
            for (int d = last + 1; d <= 31; ++d)
                if (value(std::to_string(d)) > 0)
                    return value(std::to_string(d));
        }
        return 0;
    }
    return std::nullopt;
}

std::optional<int> goal_for_period(const nlohmann::json& goal, const Period& p) {
    std::optional<int> total;
    // The loop ends only when d equals p.last, so p.first must not come after p.last.
    for (LocalDate d = p.first;; d = timeutil::add_days(d, 1)) {
        if (auto t = goal_target(goal, d))
            total = total.value_or(0) + *t;
        if (d == p.last)
            break;
    }
    return total;
}

} // namespace periods
