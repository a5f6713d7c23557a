/*
 * Tests the statistics endpoints over HTTP against a running server through the ApiTest fixture. A
 * UTC user records four entries on fixed days in March 2025. Each case then queries one period and
 * compares the reported period bounds and the items. add posts one finished entry; rows flattens
 * the items into "name minutes percentage" strings so a whole result compares in one EXPECT_EQ.
 * Further checks cover gradient colors, rejected queries, history points with goals,
 * per-day/week/month goal totals and isolation from another user. A second test checks a Berlin
 * account on the 23-hour daylight-saving day and that a running entry counts up to now.
 */
#include "server_fixture.h"
#include "timeutil.h"

namespace {

class StatisticsApi : public ApiTest {
  protected:
    // ASSERT_EQ inside this void helper returns only from the helper, so the calling test keeps
    // running after a failed insert and fails later on its own expectations.
    void add(const Account& u, long long activity, const std::string& start,
             const std::string& end) {
        auto r = api->post("time-tracking/create-entry/",
                           {{"activity_id", activity}, {"start_time", start}, {"end_time", end}},
                           u.access);
        ASSERT_EQ(r.status, 201) << r.text;
    }
    // "name minutes percentage" rows
    std::vector<std::string> rows(const json& result) {
        std::vector<std::string> out;
        for (const auto& i : result["items"]) {
            char buf[200];
            // "%.0f" rounds minutes to whole numbers and "%.1f" rounds percentages to one decimal,
            // so 120/270 = 44.44% reads "44.4". The order of items is kept, so row order is part
            // of every expectation. Names longer than the buffer are truncated by snprintf.
            std::snprintf(buf, sizeof buf, "%s %.0f %.1f", i["name"].get<std::string>().c_str(),
                          i["minutes"].get<double>(), i["percentage"].get<double>());
            out.push_back(buf);
        }
        return out;
    }
};

TEST_F(StatisticsApi, PeriodsGroupsAndPercentageBases) {
    auto u = sign_up("UTC");
    auto work = api->post("areas/", {{"name", "Work"}, {"color", "#ff0000"}}, u.access).body["id"];
    auto life = api->post("areas/", {{"name", "Life"}, {"color", "#00ff00"}}, u.access).body["id"];
    // A is fully assigned to Work and has the only goal: a daily minimum of 90 minutes. The
    // history and by-date/week/month checks below rely on that goal.
    long long a = create_activity(
        u, "A",
        {{"assignments", {{{"area_id", work}, {"percentage", 100}}}},
         {"goal", {{"goalType", "minimum"}, {"periodType", "daily"}, {"targetMinutes", 90}}}});
    // B is split evenly, so each of its minutes counts half to Work and half to Life in area
    // grouping.
    long long b = create_activity(
        u, "B",
        {{"assignments",
          {{{"area_id", work}, {"percentage", 50}}, {{"area_id", life}, {"percentage", 50}}}}});
    // C has no area assignment and so falls into the "No area" row when grouping by area.
    long long c = create_activity(u, "C");
    // 23:00 to 01:00 UTC puts 60 minutes on 4 March and 60 on 5 March, which the day and "after
    // midnight" cases check separately.
    add(u, a, "2025-03-04T23:00:00Z", "2025-03-05T01:00:00Z"); // across midnight
    add(u, b, "2025-03-04T10:00:00Z", "2025-03-04T11:00:00Z");
    add(u, c, "2025-03-04T12:00:00Z", "2025-03-04T12:30:00Z");
    add(u, c, "2025-03-09T09:00:00Z", "2025-03-09T10:00:00Z"); // a Sunday

    // Worked totals. On 4 March: A 60, B 60, C 30, total 150, so A = 60/150 = 40.0. Week Monday
    // 3–9 March adds A's 5 March hour and C's Sunday hour: A 120, C 90, B 60 of 270. Week Sunday
    // 2–8 March leaves out the Sunday 9 March entry: 120/210 = 57.1. Areas on 4 March: Work = 60 +
    // 30 = 90, Life = 30. all_time divides by 150 (60/20/20); assigned_only divides by the 120
    // assigned minutes (75/25). A quarter date in February spans 1 January to 31 March.
    struct Case {
        const char* name;
        std::string query;
        const char* start;
        const char* end;
        // Expected rows run from most to fewest minutes.
        std::vector<std::string> rows;
    } cases[] = {
        {"day by activity",
         "group_by=activity&period_type=day&date=2025-03-04",
         "2025-03-04",
         "2025-03-04",
         {"A 60 40.0", "B 60 40.0", "C 30 20.0"}},
        {"the day after midnight",
         "group_by=activity&period_type=day&date=2025-03-05",
         "2025-03-05",
         "2025-03-05",
         {"A 60 100.0"}},
        {"week from Monday",
         "group_by=activity&period_type=week&date=2025-03-04&week_start_day=1",
         "2025-03-03",
         "2025-03-09",
         {"A 120 44.4", "C 90 33.3", "B 60 22.2"}},
        {"week from Sunday",
         "group_by=activity&period_type=week&date=2025-03-04&week_start_day=0",
         "2025-03-02",
         "2025-03-08",
         {"A 120 57.1", "B 60 28.6", "C 30 14.3"}},
        {"areas of all time",
         "group_by=area&period_type=day&date=2025-03-04&percentage_base=all_time",
         "2025-03-04",
         "2025-03-04",
         {"Work 90 60.0", "Life 30 20.0", "No area 30 20.0"}},
        {"areas of assigned time",
         "group_by=area&period_type=day&date=2025-03-04&percentage_base=assigned_only",
         "2025-03-04",
         "2025-03-04",
         {"Work 90 75.0", "Life 30 25.0"}},
        {"custom",
         "group_by=activity&period_type=custom&start_date=2025-03-05&end_date=2025-03-09",
         "2025-03-05",
         "2025-03-09",
         {"A 60 50.0", "C 60 50.0"}},
        {"quarter",
         "group_by=activity&period_type=quarter&date=2025-02-11",
         "2025-01-01",
         "2025-03-31",
         {"A 120 44.4", "C 90 33.3", "B 60 22.2"}},
    };
    // Each case streams its name into failures so a mismatch shows which period broke.
    for (const auto& t : cases) {
        auto r = api->get("statistics/?" + t.query, u.access);
        ASSERT_EQ(r.status, 200) << t.name << ": " << r.text;
        EXPECT_EQ(r.body["period"]["start"], t.start) << t.name;
        EXPECT_EQ(r.body["period"]["end"], t.end) << t.name;
        EXPECT_EQ(rows(r.body), t.rows) << t.name;
    }
    auto day = api->get("statistics/?group_by=activity&period_type=day&date=2025-03-04", u.access);
    // 60 + 60 + 30 minutes on 4 March.
    EXPECT_EQ(day.body["total_minutes"], 150);
    // Item 1 is B; its two areas give two colors in assignment order, while A with a single area
    // carries no gradient_colors key at all.
    EXPECT_EQ(day.body["items"][1]["gradient_colors"], json::array({"#ff0000", "#00ff00"}));
    EXPECT_FALSE(day.body["items"][0].contains("gradient_colors"));
    auto areas = api->get(
        "statistics/?group_by=area&period_type=day&date=2025-03-04&percentage_base=all_time",
        u.access);
    // The third area row is "No area" and has a null id rather than a number.
    EXPECT_TRUE(areas.body["items"][2]["id"].is_null());

    // Each query must give 400 on its own. A custom period without start_date/end_date is refused,
    // as are 30 February and week_start_day 7, while 0 and 1 are accepted above.
    for (const char* bad : {"group_by=size", "period_type=decade", "period_type=custom",
                            "date=2025-02-30", "week_start_day=7", "percentage_base=some"})
        EXPECT_EQ(api->get(std::string("statistics/?") + bad, u.access).status, 400) << bad;

    // History of A: one point per day, with the daily goal.
    auto today = timeutil::local_date_of("UTC", timeutil::now_ms());
    // offset counts the days from today back to 5 March, so history ending offset days ago with
    // count=2 yields 4 and 5 March, oldest first.
    int offset = 0;
    for (auto d = today; !(d == timeutil::LocalDate{2025, 3, 5}); d = timeutil::add_days(d, -1))
        ++offset;
    auto history = api->get("statistics/history/?item_type=activity&item_id=" + std::to_string(a) +
                                "&period_type=day&count=2&offset=" + std::to_string(offset),
                            u.access);
    ASSERT_EQ(history.status, 200) << history.text;
    EXPECT_EQ(history.body["goal_type"], "minimum");
    ASSERT_EQ(history.body["data_points"].size(), 2u);
    // Point 0 is 4 March: A's 60 minutes there, with the 90-minute daily goal attached.
    EXPECT_EQ(history.body["data_points"][0]["start_date"], "2025-03-04");
    EXPECT_EQ(history.body["data_points"][0]["minutes"], 60);
    EXPECT_EQ(history.body["data_points"][0]["goal_minutes"], 90);
    EXPECT_EQ(history.body["data_points"][1]["period_label"], "Mar 5");
    auto area_history = api->get("statistics/history/?item_type=area&item_id=" + work.dump() +
                                     "&period_type=day&count=2&offset=" + std::to_string(offset),
                                 u.access);
    // Work on 4 March: A's 60 plus half of B's 60.
    EXPECT_EQ(area_history.body["data_points"][0]["minutes"], 90);
    // Areas carry no goal, so goal_type is null.
    EXPECT_TRUE(area_history.body["goal_type"].is_null());

    auto by_date = api->get("activities/by-date/?date=2025-03-04", u.access).body;
    ASSERT_EQ(by_date.size(), 3u);
    // The first activity, A, shows its daily goal; B, without a goal, shows null.
    EXPECT_EQ(by_date[0]["dailyGoalMinutes"], 90);
    EXPECT_TRUE(by_date[1]["dailyGoalMinutes"].is_null());
    auto by_week = api->get("activities/by-week/?date=2025-03-04&week_start_day=1", u.access).body;
    // The weekly figure is the daily goal times seven: 7 * 90 = 630.
    EXPECT_EQ(by_week[0]["weeklyGoalMinutes"], 7 * 90);
    auto by_month = api->get("activities/by-month/?date=2025-02-10", u.access).body;
    // February 2025 has 28 days, so the monthly figure is 28 * 90 = 2520.
    EXPECT_EQ(by_month[0]["monthlyGoalMinutes"], 28 * 90);

    // Another user sees none of it.
    auto other = sign_up();
    // A fresh user gets an empty list for the same day, and asking for A's history by id is
    // answered 404.
    EXPECT_EQ(
        api->get("statistics/?group_by=activity&period_type=day&date=2025-03-04", other.access)
            .body["items"],
        json::array());
    EXPECT_EQ(api->get("statistics/history/?item_type=activity&item_id=" + std::to_string(a) +
                           "&period_type=day",
                       other.access)
                  .status,
              404);
}

// Checks that day boundaries follow the user's zone across a daylight-saving change, and that an
// open entry is counted up to the time of the query.
TEST_F(StatisticsApi, DaylightSavingDaysAndTheRunningEntry) {
    auto berlin = sign_up("Europe/Berlin");
    long long act = create_activity(berlin, "Night and day");
    // The whole local day of 30 March 2025, which has 23 hours in Berlin.
    add(berlin, act, "2025-03-29T23:00:00Z", "2025-03-30T22:00:00Z");
    auto dst =
        api->get("statistics/?group_by=activity&period_type=day&date=2025-03-30", berlin.access);
    EXPECT_EQ(dst.body["total_minutes"], 23 * 60);
    // No part of the entry falls on local 29 March, so that day has no items.
    EXPECT_EQ(
        api->get("statistics/?group_by=activity&period_type=day&date=2025-03-29", berlin.access)
            .body["items"],
        json::array());

    // A running entry counts up to now.
    Millis start = timeutil::now_ms() - 10 * 60000;
    // An upload with only an open_segment starts an entry ten minutes in the past.
    api->post("time-tracking/sync-offline/",
              {{"open_segment",
                {{"client_id", "run"},
                 {"activity_id", act},
                 {"start_time", timeutil::format_iso(start)}}}},
              berlin.access);
    auto today = timeutil::local_date_of("Europe/Berlin", timeutil::now_ms());
    // A custom range from yesterday to today keeps the check valid when the start lies just before
    // local midnight.
    auto running = api->get("statistics/?group_by=activity&period_type=custom&start_date=" +
                                timeutil::format_date(timeutil::add_days(today, -1)) +
                                "&end_date=" + timeutil::format_date(today),
                            berlin.access);
    ASSERT_EQ(running.body["items"].size(), 1u) << running.text;
    // The half-minute tolerance absorbs the time between the start and the query.
    EXPECT_NEAR(running.body["items"][0]["minutes"].get<double>(), 10.0, 0.5);
}

} // namespace
