/*
 * Answers the signed-in statistics requests: totals for one calendar period grouped by activity or
 * by area, a run of per-period totals for one activity subtree or one area, and the tracked
 * minutes and goal of every activity for a day, week or month. Every handler first builds a
 * Context that fixes the user's zone, the current instant and the local date. The handler turns
 * the query into calendar periods, converts those into half-open instant ranges and reads clipped
 * entry time from Storage. It then joins that time with maps of the user's activities and areas to
 * produce the JSON. The route table at the end binds each path to one of these handlers.
 */
#include "app.h"
#include "input.h"
#include "periods.h"
#include "records.h"
#include "timeutil.h"

#include <algorithm>
#include <cmath>
#include <set>

// Statistics, history and the activities of a day, week or month. All periods are calendar
// periods in the user's time zone; the running entry counts up to now.

using nlohmann::json;
using Access = Router::Access;
using periods::Period;
using timeutil::LocalDate;

namespace {

// Colour of the "No area" item in the area grouping.
constexpr const char* kNoAreaColor = "#9ca3af";
// Fallback colour for an activity with no coloured area and no icon colour, or an area without its
// own colour.
constexpr const char* kDefaultColor = "#3b82f6";

// Computed once per request, so the period, the clipping of the running entry and the default date
// all refer to the same instant.
struct Context {
    std::string zone;
    Millis now;
    LocalDate today;
};

// A user that cannot be found is treated as being in UTC rather than failing; today is the local
// date of `now` in that zone.
Context context(App& app, Id user_id) {
    auto u = app.storage().find_user(user_id);
    Context c{u ? u->timezone : "UTC", timeutil::now_ms(), {}};
    c.today = timeutil::local_date_of(c.zone, c.now);
    return c;
}

// Rounds milliseconds to minutes with two decimals: dividing by 600 gives hundredths of a minute,
// which are rounded and then divided by 100. Example: 90500 ms gives 150.83, rounded to 151, so
// 1.51 minutes.
double minutes(int64_t ms) {
    return std::round(static_cast<double>(ms) / 600.0) / 100.0;
}
// Percentage with two decimals, and 0 when the whole is zero or negative, so an empty period never
// divides by zero. Example: part 1, whole 3 gives 3333.33, rounded to 3333, so 33.33.
double percent(double part, double whole) {
    return whole > 0 ? std::round(part / whole * 10000.0) / 100.0 : 0.0;
}

// Accepts only a single digit 0 to 6 and defaults to 1 when the parameter is absent; text such as
// "07" or "1 " is rejected.
int week_start(const Request& req) {
    auto it = req.query.find("week_start_day");
    if (it == req.query.end())
        return 1;
    const auto& t = it->second;
    if (t.size() != 1 || t[0] < '0' || t[0] > '6')
        throw ApiError::detail(400, "week_start_day must be a number from 0 (Sunday) to 6.");
    return t[0] - '0';
}

// An absent or empty parameter takes the fallback when one is given; with std::nullopt it is a 400
// instead. Malformed text is always a 400, even when a fallback exists.
LocalDate date_param(const Request& req, const char* name, std::optional<LocalDate> fallback) {
    auto it = req.query.find(name);
    if (it == req.query.end() || it->second.empty()) {
        if (fallback)
            return *fallback;
        throw ApiError::detail(400, std::string("The parameter ") + name + " is required.");
    }
    auto d = timeutil::parse_date(it->second);
    if (!d)
        throw ApiError::detail(400, std::string("The parameter ") + name +
                                        " must be a day written as yyyy-MM-dd.");
    return *d;
}

// Half-open range from the local midnight of the first day to the local midnight after the last
// day. Day lengths therefore come from the zone rather than from a fixed 24 hours.
timeutil::Range instants(const Context& c, const Period& p) {
    return {timeutil::day_start(c.zone, p.first),
            timeutil::day_start(c.zone, timeutil::add_days(p.last, 1))};
}

// Includes every area the storage lists for the user, keyed by id for lookups while the items are
// built.
std::map<Id, Area> areas_by_id(App& app, Id user_id) {
    std::map<Id, Area> out;
    for (auto& a : app.storage().list_areas(user_id))
        out[a.id] = a;
    return out;
}

// The colours of an activity's areas in assignment order.
std::vector<std::string> area_colors(const Activity& a, const std::map<Id, Area>& areas) {
    std::vector<std::string> out;
    for (const auto& as : a.assignments) {
        auto it = areas.find(as.area_id);
        if (it != areas.end() && it->second.color)
            out.push_back(*it->second.color);
    }
    return out;
}

// Minutes per area: each activity's time split by its percentages; time of activities without
// areas goes to the key 0.
std::map<Id, double> area_ms(const std::map<Id, int64_t>& by_activity,
                             const std::map<Id, Activity>& activities) {
    std::map<Id, double> out;
    for (auto [id, ms] : by_activity) {
        auto it = activities.find(id);
        // Time of an activity missing from the map, as well as time of an activity without
        // assignments, is counted under key 0.
        if (it == activities.end() || it->second.assignments.empty()) {
            out[0] += static_cast<double>(ms);
            continue;
        }
        // Each assigned area gets its percentage of the time. Example: 60000 ms with assignments
        // of 70 and 30 adds 42000 to the first area and 18000 to the second.
        for (const auto& as : it->second.assignments)
            out[as.area_id] += static_cast<double>(ms) * as.percentage / 100.0;
    }
    return out;
}

// Removed activities are included, so time tracked on an activity that was later removed still
// finds its name, colours and assignments.
std::map<Id, Activity> activities_by_id(App& app, Id user_id) {
    std::map<Id, Activity> out;
    for (auto& a : app.storage().list_activities(user_id, true))
        out[a.id] = a;
    return out;
}

// Collects the root and all of its descendants by repeated passes over every activity until a pass
// adds nothing. Example: root 1, child 2 under 1 and grandchild 3 under 2 ends with {1, 2, 3},
// returned in ascending id order.
std::vector<Id> subtree(const std::map<Id, Activity>& all, Id root) {
    std::set<Id> ids = {root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [id, a] : all)
            if (a.parent_id && ids.count(*a.parent_id) && !ids.count(id))
                grew = ids.insert(id).second;
    }
    return {ids.begin(), ids.end()};
}

// Period totals. group_by defaults to activity, period_type to day and percentage_base to
// assigned_only; unknown group or base values are a 400 before any reading.
json statistics(App& app, Id user_id, const Request& req) {
    Context c = context(app, user_id);
    auto group = req.query.count("group_by") ? req.query.at("group_by") : "activity";
    if (group != "activity" && group != "area")
        throw ApiError::detail(400, "group_by must be activity or area.");
    auto type = req.query.count("period_type") ? req.query.at("period_type") : "day";
    std::string base =
        req.query.count("percentage_base") ? req.query.at("percentage_base") : "assigned_only";
    if (base != "assigned_only" && base != "all_time")
        throw ApiError::detail(400, "percentage_base must be assigned_only or all_time.");
    Period p;
    if (type == "custom") {
        p = {date_param(req, "start_date", std::nullopt),
             date_param(req, "end_date", std::nullopt)};
        // Dates are compared as year*10000 + month*100 + day, which orders like the calendar, so a
        // reversed custom range is swapped rather than rejected.
        if (p.last.year * 10000 + p.last.month * 100 + p.last.day <
            p.first.year * 10000 + p.first.month * 100 + p.first.day)
            std::swap(p.first, p.last);
    } else {
        // The date defaults to today. An unknown period_type makes periods::containing return
        // nothing, which is reported as a 400.
        auto found = periods::containing(type, date_param(req, "date", c.today), week_start(req));
        if (!found)
            throw ApiError::detail(400, "period_type must be day, week, month, quarter, year or "
                                        "custom.");
        p = *found;
    }
    auto range = instants(c, p);
    auto by_activity = app.storage().tracked_ms_by_activity(user_id, range.start, range.end, c.now);
    auto activities = activities_by_id(app, user_id);
    auto areas = areas_by_id(app, user_id);
    json items = json::array();
    double total = 0;
    if (group == "activity") {
        // Percentages of the activity grouping are shares of the exact millisecond sum, and
        // total_minutes is that sum rounded once, so the rounded item minutes need not add up to
        // it exactly.
        int64_t sum = 0;
        for (auto [id, ms] : by_activity)
            sum += ms;
        total = minutes(sum);
        for (auto [id, ms] : by_activity) {
            // operator[] yields a default-constructed Activity for an id that is not in the map.
            const Activity& a = activities[id];
            auto colors = area_colors(a, areas);
            // The colour of the first coloured area wins, then the icon colour, then the default;
            // gradient_colors appears only when two or more area colours exist.
            json item = {
                {"id", id},
                {"name", a.name},
                {"minutes", minutes(ms)},
                {"percentage", percent(static_cast<double>(ms), static_cast<double>(sum))},
                {"color", !colors.empty() ? colors[0] : a.icon_color.value_or(kDefaultColor)},
                {"icon", records::optional_text(a.icon)},
                {"icon_color", records::optional_text(a.icon_color)}};
            if (colors.size() > 1)
                item["gradient_colors"] = colors;
            items.push_back(item);
        }
    } else {
        // Area grouping. Under all_time the "No area" time (key 0) counts in the whole and is
        // listed; under assigned_only it is left out of both.
        auto split = area_ms(by_activity, activities);
        double all = 0, assigned = 0;
        for (auto [id, ms] : split) {
            all += ms;
            if (id != 0)
                assigned += ms;
        }
        double whole = base == "all_time" ? all : assigned;
        // The fractional split sums are rounded to whole milliseconds before conversion to
        // minutes.
        total = minutes(static_cast<int64_t>(std::llround(whole)));
        for (auto [id, ms] : split) {
            if (id == 0 && base == "assigned_only")
                continue;
            json item = {
                {"id", id == 0 ? json(nullptr) : json(id)},
                {"name", id == 0 ? "No area" : areas[id].name},
                {"minutes", minutes(static_cast<int64_t>(std::llround(ms)))},
                {"percentage", percent(ms, whole)},
                {"color", id == 0 ? kNoAreaColor : areas[id].color.value_or(kDefaultColor)},
                {"icon", nullptr},
                {"icon_color", nullptr}};
            items.push_back(item);
        }
    }
    // Largest first; on a tie the time outside every area comes last.
    std::stable_sort(items.begin(), items.end(), [](const json& a, const json& b) {
        // Descending by minutes.
        if (a["minutes"].get<double>() != b["minutes"].get<double>())
            return a["minutes"].get<double>() > b["minutes"].get<double>();
        // On equal minutes a real area or activity is placed before the null-id item; stable_sort
        // keeps the map's id order among the rest.
        return !a["id"].is_null() && b["id"].is_null();
    });
    return {{"period",
             {{"start", timeutil::format_date(p.first)}, {"end", timeutil::format_date(p.last)}}},
            {"total_minutes", total},
            {"items", items}};
}

// Time series for one activity with its descendants, or for one area, over `count` consecutive
// periods ending `offset` periods before the current one.
json history(App& app, Id user_id, const Request& req) {
    Context c = context(app, user_id);
    // item_type has no default, so leaving it out is a 400.
    auto kind = req.query.count("item_type") ? req.query.at("item_type") : "";
    if (kind != "activity" && kind != "area")
        throw ApiError::detail(400, "item_type must be activity or area.");
    auto item_id = input::query_id(req, "item_id");
    if (!item_id)
        throw ApiError::detail(400, "item_id is required.");
    auto type = req.query.count("period_type") ? req.query.at("period_type") : "day";
    if (type != "day" && type != "week" && type != "month")
        throw ApiError::detail(400, "period_type must be day, week or month.");
    // Parses an optional non-negative integer and clamps it into [min, max]. At most six digits
    // are accepted, so std::stoi never overflows an int.
    auto number = [&](const char* name, int fallback, int min, int max) {
        auto it = req.query.find(name);
        if (it == req.query.end())
            return fallback;
        const auto& t = it->second;
        if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos)
            throw ApiError::detail(400, std::string(name) + " must be a whole number.");
        return std::clamp(std::stoi(t), min, max);
    };
    // Defaults to 30 periods for days and 12 for weeks or months, clamped to 1..366; offset is
    // clamped to 0..100000.
    int count = number("count", type == "day" ? 30 : 12, 1, 366);
    int offset = number("offset", 0, 0, 100000);
    int ws = week_start(req);

    auto activities = activities_by_id(app, user_id);
    auto areas = areas_by_id(app, user_id);
    json item;
    json goal = nullptr;
    std::vector<Id> members;
    if (kind == "activity") {
        auto it = activities.find(*item_id);
        if (it == activities.end())
            throw ApiError::detail(404, "This activity does not exist.");
        const Activity& a = it->second;
        auto colors = area_colors(a, areas);
        item = {{"name", a.name},
                {"icon", records::optional_text(a.icon)},
                {"icon_color", records::optional_text(a.icon_color)},
                {"color", !colors.empty() ? colors[0] : a.icon_color.value_or(kDefaultColor)},
                {"gradient_colors", colors.size() > 1 ? json(colors) : json(nullptr)}};
        // Only activities carry a goal; for an area goal stays null, so goal_minutes and goal_type
        // come out null.
        goal = a.goal;
        // The activity's history includes time tracked on every descendant.
        members = subtree(activities, a.id);
    } else {
        auto it = areas.find(*item_id);
        if (it == areas.end())
            throw ApiError::detail(404, "This area does not exist.");
        item = {{"name", it->second.name},
                {"icon", nullptr},
                {"icon_color", nullptr},
                {"color", it->second.color.value_or(kDefaultColor)},
                {"gradient_colors", nullptr}};
    }
    // One read for the whole run of periods, then each entry is shared out to the periods it
    // overlaps.
    std::vector<Period> runs;
    // k runs from the oldest period down to the newest, so `runs` and `ranges` are in ascending
    // time order, which the upper_bound below and the single read from front().start to back().end
    // depend on.
    for (int k = offset + count - 1; k >= offset; --k)
        runs.push_back(periods::step_back(type, c.today, ws, k));
    std::vector<timeutil::Range> ranges;
    for (const auto& p : runs)
        ranges.push_back(instants(c, p));
    std::vector<double> ms(runs.size(), 0.0);
    std::set<Id> member_set(members.begin(), members.end());
    auto spans =
        app.storage().spans_overlapping(user_id, ranges.front().start, ranges.back().end, c.now);
    for (const auto& span : spans) {
        double share = 0;
        if (kind == "activity") {
            // For an activity, every span of a member counts in full.
            if (!member_set.count(span.activity_id))
                continue;
            share = 1.0;
        } else {
            auto a = activities.find(span.activity_id);
            if (a == activities.end())
                continue;
            // For an area, a span counts by the percentage its activity gives that area;
            // activities not assigned to it are skipped.
            for (const auto& as : a->second.assignments)
                if (as.area_id == *item_id)
                    share = as.percentage / 100.0;
            if (share == 0)
                continue;
        }
        // first period whose end is after the span's start
        size_t i = static_cast<size_t>(
            std::upper_bound(ranges.begin(), ranges.end(), span.start,
                             [](Millis t, const timeutil::Range& r) { return t < r.end; }) -
            ranges.begin());
        // Walks forward from the first range ending after the span's start and adds the clipped
        // overlap times the share to each range the span reaches. Example: a span from 23:30 to
        // 00:30 across two day periods with share 0.4 adds 30 min × 0.4 = 12 min to each day.
        for (; i < ranges.size() && ranges[i].start < span.end; ++i) {
            Millis overlap =
                std::min(span.end, ranges[i].end) - std::max(span.start, ranges[i].start);
            if (overlap > 0)
                ms[i] += static_cast<double>(overlap) * share;
        }
    }
    json points = json::array();
    for (size_t i = 0; i < runs.size(); ++i) {
        // A goal is looked up per period only when the activity's goal is a JSON object.
        auto g = goal.is_object() ? periods::goal_for_period(goal, runs[i]) : std::nullopt;
        points.push_back({{"period_label", periods::label(type, runs[i])},
                          {"start_date", timeutil::format_date(runs[i].first)},
                          {"end_date", timeutil::format_date(runs[i].last)},
                          {"minutes", minutes(static_cast<int64_t>(std::llround(ms[i])))},
                          {"goal_minutes", g ? json(*g) : json(nullptr)}});
    }
    // goal_type is the goal's "goalType" member, or null when the goal is absent or the member is
    // missing.
    return {{"item", item},
            {"goal_type", goal.is_object() ? goal.value("goalType", json(nullptr)) : json(nullptr)},
            {"data_points", points}};
}

// Lists the activities the storage returns by default, each with its tracked minutes in the period
// containing `date` and its goal for that period under `goal_member`.
json activities_of_period(App& app, Id user_id, const Request& req, const std::string& type,
                          const char* goal_member) {
    Context c = context(app, user_id);
    Period p = *periods::containing(type, date_param(req, "date", c.today), week_start(req));
    auto range = instants(c, p);
    auto tracked = app.storage().tracked_ms_by_activity(user_id, range.start, range.end, c.now);
    json out = json::array();
    for (const auto& a : app.storage().list_activities(user_id)) {
        auto g = periods::goal_for_period(a.goal, p);
        json record = records::activity(a, 0);
        // The per-day field written by records::activity is replaced by the minutes for the
        // requested period.
        record.erase("todayTrackedTime");
        // count() is checked first so that activities without time get 0 instead of being inserted
        // into the map.
        int64_t ms = tracked.count(a.id) ? tracked[a.id] : 0;
        record["trackedMinutes"] = minutes(ms);
        record[goal_member] = g ? json(*g) : json(nullptr);
        out.push_back(record);
    }
    return out;
}

} // namespace

// Every route requires a signed-in user. The handlers capture `app` by reference, so the App must
// outlive the router.
void add_statistics_routes(Router& r, App& app) {
    r.add("GET", "statistics/", Access::SignedIn, [&app](const auto& ctx, const Request& req) {
        return Response::json(statistics(app, ctx.user_id, req));
    });
    r.add("GET", "statistics/history/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              return Response::json(history(app, ctx.user_id, req));
          });
    r.add("GET", "activities/by-date/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              return Response::json(
                  activities_of_period(app, ctx.user_id, req, "day", "dailyGoalMinutes"));
          });
    r.add("GET", "activities/by-week/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              return Response::json(
                  activities_of_period(app, ctx.user_id, req, "week", "weeklyGoalMinutes"));
          });
    r.add("GET", "activities/by-month/", Access::SignedIn,
          [&app](const auto& ctx, const Request& req) {
              return Response::json(
                  activities_of_period(app, ctx.user_id, req, "month", "monthlyGoalMinutes"));
          });
}
