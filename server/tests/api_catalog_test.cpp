/*
 * Drives the area and activity endpoints: validation of create and update bodies, reordering with
 * rebalancing, the activity tree, deletion of activities with tracked history, today's tracked
 * time in the user's zone, and isolation between users. The CatalogApi fixture adds path for
 * building item URLs. Data is set up with sign_up, create_area and create_activity from the shared
 * fixture. Times are Millis, formatted and split into local days with timeutil.
 */
#include "server_fixture.h"
#include "timeutil.h"

namespace {

class CatalogApi : public ApiTest {
  protected:
    // Builds the URL of one item, for example path("activities/", 7, "?cascade=true") gives
    // "activities/7/?cascade=true".
    std::string path(const char* base, long long id, const char* suffix = "") {
        return std::string(base) + std::to_string(id) + "/" + suffix;
    }
};

// Names are trimmed and colours lower-cased, following normalize_color's "#rrggbb" rule. Only the
// first two cases create areas, so the list then holds exactly two, in creation order.
TEST_F(CatalogApi, AreaCases) {
    auto a = sign_up();
    struct Case {
        const char* name;
        json body;
        int status;
        const char* member;
    } cases[] = {
        {"plain", {{"name", " Work "}, {"color", "#3B82F6"}}, 201, "id"},
        {"no colour", {{"name", "Home"}, {"color", nullptr}}, 201, "id"},
        {"blank name", {{"name", "   "}}, 400, "name"},
        {"missing name", {{"color", "#3b82f6"}}, 400, "name"},
        {"bad colour", {{"name", "X"}, {"color", "blue"}}, 400, "color"},
        {"short colour", {{"name", "X"}, {"color", "#fff"}}, 400, "color"},
        {"name not text", {{"name", 42}}, 400, "name"},
    };
    for (const auto& c : cases) {
        auto r = api->post("areas/", c.body, a.access);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
        EXPECT_TRUE(r.body.contains(c.member)) << c.name << ": " << r.text;
    }
    auto areas = api->get("areas/", a.access).body;
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0]["name"], "Work");
    EXPECT_EQ(areas[0]["color"], "#3b82f6");
    EXPECT_TRUE(areas[1]["color"].is_null());

    long long work = areas[0]["id"];
    // Renaming leaves the colour unchanged.
    auto renamed = api->patch(path("areas/", work), {{"name", "Job"}}, a.access);
    EXPECT_EQ(renamed.body["name"], "Job");
    EXPECT_EQ(renamed.body["color"], "#3b82f6");

    long long act =
        create_activity(a, "Coding", {{"assignments", {{{"area_id", work}, {"percentage", 100}}}}});
    // An area still used by an activity's assignment gives 409. Once the assignments are cleared,
    // the delete succeeds, and a second delete gives 404.
    auto in_use = api->del(path("areas/", work), a.access);
    EXPECT_EQ(in_use.status, 409);
    EXPECT_TRUE(in_use.body["detail"].is_string());
    api->patch(path("activities/", act), {{"assignments", json::array()}}, a.access);
    EXPECT_EQ(api->del(path("areas/", work), a.access).status, 204);
    EXPECT_EQ(api->del(path("areas/", work), a.access).status, 404);
}

TEST_F(CatalogApi, AreaReorderKeepsTheOrderAndRebalancesWhenCrowded) {
    auto a = sign_up();
    std::vector<long long> ids;
    for (const char* n : {"A", "B", "C"})
        ids.push_back(create_area(a, n));
    // Moving C to position 0 gives the order C, A, B.
    auto r = api->post("areas/reorder/", {{"area_id", ids[2]}, {"new_order", 0}}, a.access);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["areas"][0]["name"], "C");
    EXPECT_EQ(r.body["areas"][1]["name"], "A");
    EXPECT_EQ(r.body["rebalanced"], false);
    // Squeezing into the same gap again and again eventually needs a renumbering.
    bool rebalanced = false;
    // A and B take turns moving into position 1. The loop stops at the first "rebalanced" answer,
    // and 40 attempts is the bound for that to happen.
    for (int i = 0; i < 40 && !rebalanced; ++i) {
        long long mover = i % 2 ? ids[0] : ids[1];
        auto step = api->post("areas/reorder/", {{"area_id", mover}, {"new_order", 1}}, a.access);
        ASSERT_EQ(step.status, 200);
        EXPECT_EQ(step.body["areas"][1]["id"], mover);
        rebalanced = step.body["rebalanced"];
    }
    EXPECT_TRUE(rebalanced);
    // An unknown area gives 404 and a negative position gives 400.
    EXPECT_EQ(api->post("areas/reorder/", {{"area_id", 99999}, {"new_order", 0}}, a.access).status,
              404);
    EXPECT_EQ(
        api->post("areas/reorder/", {{"area_id", ids[0]}, {"new_order", -1}}, a.access).status,
        400);
}

TEST_F(CatalogApi, ActivityCases) {
    auto a = sign_up(), b = sign_up();
    long long work = create_area(a, "Work"), life = create_area(a, "Life");
    long long foreign_area = create_area(b, "Theirs");
    long long folder = create_activity(a, "Projects", {{"trackable", false}});
    // Valid per goal_problem: a weekly period with a matching weekly schedule whose days hold 60
    // and 30 minutes.
    json weekly = {
        {"goalType", "minimum"},
        {"periodType", "weekly"},
        {"targetMinutes", 90},
        {"customSchedule", {{"type", "weekly"}, {"schedule", {{"monday", 60}, {"friday", 30}}}}}};
    struct Case {
        const char* name;
        json body;
        int status;
        const char* member;
    } cases[] = {
        {"split",
         {{"name", "Coding"},
          {"parent_id", folder},
          {"icon", "💻"},
          {"assignments",
           {{{"area_id", work}, {"percentage", 70}}, {{"area_id", life}, {"percentage", 30}}}}},
         201,
         "id"},
        {"goal",
         {{"name", "Run"}, {"goal", weekly}, {"icon", "icon:run"}, {"icon_color", "#10B981"}},
         201,
         "id"},
        {"blank", {{"name", " "}}, 400, "name"},
        {"sum 90",
         {{"name", "X"}, {"assignments", {{{"area_id", work}, {"percentage", 90}}}}},
         400,
         "assignments"},
        {"same area twice",
         {{"name", "X"},
          {"assignments",
           {{{"area_id", work}, {"percentage", 50}}, {{"area_id", work}, {"percentage", 50}}}}},
         400,
         "assignments"},
        {"foreign area",
         {{"name", "X"}, {"assignments", {{{"area_id", foreign_area}, {"percentage", 100}}}}},
         400,
         "assignments"},
        {"folder with areas",
         {{"name", "X"},
          {"trackable", false},
          {"assignments", {{{"area_id", work}, {"percentage", 100}}}}},
         400,
         "assignments"},
        {"zero percent",
         {{"name", "X"},
          {"assignments",
           {{{"area_id", work}, {"percentage", 0}}, {{"area_id", life}, {"percentage", 100}}}}},
         400,
         "assignments"},
        {"unknown parent", {{"name", "X"}, {"parent_id", 999999}}, 400, "parent_id"},
        {"bad icon colour", {{"name", "X"}, {"icon_color", "red"}}, 400, "icon_color"},
        {"bad goal",
         {{"name", "X"},
          {"goal", {{"goalType", "most"}, {"periodType", "daily"}, {"targetMinutes", 5}}}},
         400,
         "goal"},
        {"weekly goal without schedule",
         {{"name", "X"},
          {"goal", {{"goalType", "exact"}, {"periodType", "weekly"}, {"targetMinutes", 5}}}},
         400,
         "goal"},
        {"trackable not bool", {{"name", "X"}, {"trackable", "yes"}}, 400, "trackable"},
    };
    // Only "split" and "goal" create activities. "zero percent" fails even though its shares sum
    // to 100. "folder with areas" fails because a non-trackable activity takes no split. The two
    // goal cases fail on goal_problem's goal-type and missing-schedule rules.
    for (const auto& c : cases) {
        auto r = api->post("activities/", c.body, a.access);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
        EXPECT_TRUE(r.body.contains(c.member)) << c.name << ": " << r.text;
    }
    auto list = api->get("activities/", a.access).body;
    // The list holds the folder, Coding and Run in creation order, and the assignments keep the
    // order in which they were sent.
    ASSERT_EQ(list.size(), 3u);
    auto coding = list[1];
    EXPECT_EQ(coding["name"], "Coding");
    EXPECT_EQ(coding["parent_id"], folder);
    EXPECT_EQ(coding["assignments"][0]["area_name"], "Work");
    EXPECT_EQ(coding["assignments"][1]["percentage"], 30);
    EXPECT_EQ(coding["todayTrackedTime"], json({{"hours", 0}, {"minutes", 0}, {"seconds", 0}}));
    // The goal comes back exactly as sent, while the icon colour is lower-cased.
    EXPECT_EQ(list[2]["goal"], weekly);
    EXPECT_EQ(list[2]["icon_color"], "#10b981");

    // The tree never gets a cycle.
    long long child = coding["id"];
    // Placing the folder under its own child, or under itself, must be refused.
    auto cycle = api->patch(path("activities/", folder), {{"parent_id", child}}, a.access);
    EXPECT_EQ(cycle.status, 400);
    EXPECT_TRUE(cycle.body["parent_id"].is_array());
    EXPECT_EQ(api->patch(path("activities/", folder), {{"parent_id", folder}}, a.access).status,
              400);
    auto moved =
        api->post("activities/reorder/",
                  {{"activity_id", folder}, {"new_parent_id", child}, {"new_order", 0}}, a.access);
    EXPECT_EQ(moved.status, 400);
    auto top =
        api->post("activities/reorder/",
                  {{"activity_id", child}, {"new_parent_id", nullptr}, {"new_order", 0}}, a.access);
    ASSERT_EQ(top.status, 200) << top.text;
    EXPECT_TRUE(top.body["activities"][0]["parent_id"].is_null());
    EXPECT_EQ(top.body["activities"][0]["id"], child);
    EXPECT_EQ(top.body["rebalanced"], false);

    // Becoming a folder drops the area split.
    auto folded = api->patch(path("activities/", child), {{"trackable", false}}, a.access);
    EXPECT_EQ(folded.body["assignments"], json::array());
}

TEST_F(CatalogApi, DeletingAnActivityWithHistoryOffersToKeepOrDeleteIt) {
    auto a = sign_up();
    long long parent = create_activity(a, "Sport");
    long long child = create_activity(a, "Swim", {{"parent_id", parent}});
    const Millis day = *timeutil::parse_iso("2025-03-04T00:00:00Z");
    // One offline segment runs from one hour to three hours after the start of the day, so 7200
    // seconds.
    auto up = api->post(
        "time-tracking/sync-offline/",
        {{"segments", json::array({{{"client_id", "s1"},
                                    {"activity_id", child},
                                    {"start_time", timeutil::format_iso(day + 3600000)},
                                    {"end_time", timeutil::format_iso(day + 3 * 3600000)}}})}},
        a.access);
    ASSERT_EQ(up.status, 200) << up.text;

    // A cascade without keep_entries or force gives 409 and reports the entries and seconds at
    // stake. Without cascade the parent is refused because it has a child.
    auto check = api->del(path("activities/", parent, "?cascade=true"), a.access);
    EXPECT_EQ(check.status, 409);
    EXPECT_EQ(check.body["time_entry_count"], 1);
    EXPECT_EQ(check.body["tracked_seconds"], 7200);
    EXPECT_EQ(api->del(path("activities/", parent), a.access).status, 409); // has a child

    EXPECT_EQ(
        api->del(path("activities/", parent, "?cascade=true&keep_entries=true"), a.access).status,
        204);
    EXPECT_EQ(api->get("activities/", a.access).body, json::array());
    auto kept = api->get("time-tracking/entries/by-date/?date=2025-03-04", a.access).body;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["activity_name"], "Swim");
    // The deleted child can no longer be tracked.
    EXPECT_EQ(api->post("time-tracking/start/", {{"activity_id", child}}, a.access).status, 404);

    long long other = create_activity(a, "Chess");
    // force deletes an activity whose timer is running and leaves no current timer.
    api->post("time-tracking/start/", {{"activity_id", other}}, a.access);
    EXPECT_EQ(api->del(path("activities/", other, "?cascade=true&force=true"), a.access).status,
              204);
    EXPECT_TRUE(api->get("time-tracking/current/", a.access).body.is_null());
}

TEST_F(CatalogApi, TodaysTrackedTimeCountsTheUsersOwnDay) {
    // Kiritimati is 14 hours ahead of UTC, so its today differs from UTC's for most of a day.
    const std::string zone = "Pacific/Kiritimati";
    auto a = sign_up(zone);
    long long act = create_activity(a, "Reading");
    Millis now = timeutil::now_ms();
    Millis today = timeutil::day_start(zone, timeutil::local_date_of(zone, now));
    // Clamping the start to local midnight keeps the entry inside today. Ending one second before
    // now keeps it out of the future.
    Millis start = std::max(today, now - 30 * 60000), end = now - 1000;
    ASSERT_GT(end - start, 2000);
    auto add = [&](Millis s, Millis e) {
        return api->post("time-tracking/create-entry/",
                         {{"activity_id", act},
                          {"start_time", timeutil::format_iso(s)},
                          {"end_time", timeutil::format_iso(e)}},
                         a.access);
    };
    ASSERT_EQ(add(start, end).status, 201);
    // This entry lies wholly in the previous local day and must not be counted.
    ASSERT_EQ(add(today - 3 * 3600000, today - 2 * 3600000).status, 201); // yesterday there
    // For example, 1799 seconds becomes 0 hours, 29 minutes and 59 seconds.
    int64_t seconds = (end - start) / 1000;
    EXPECT_EQ(api->get("activities/", a.access).body[0]["todayTrackedTime"],
              json({{"hours", seconds / 3600},
                    {"minutes", seconds % 3600 / 60},
                    {"seconds", seconds % 60}}));
}

TEST_F(CatalogApi, AnotherUsersAreasAndActivitiesAreOutOfReach) {
    auto a = sign_up(), b = sign_up();
    long long area = create_area(a, "Private");
    long long act = create_activity(a, "Secret");
    // b sees empty lists. Every change b attempts on a's items answers 404, as for a missing id.
    EXPECT_EQ(api->get("areas/", b.access).body, json::array());
    EXPECT_EQ(api->get("activities/", b.access).body, json::array());
    EXPECT_EQ(api->patch(path("areas/", area), {{"name", "Mine now"}}, b.access).status, 404);
    EXPECT_EQ(api->del(path("areas/", area), b.access).status, 404);
    EXPECT_EQ(api->post("areas/reorder/", {{"area_id", area}, {"new_order", 0}}, b.access).status,
              404);
    EXPECT_EQ(api->patch(path("activities/", act), {{"name", "Mine now"}}, b.access).status, 404);
    EXPECT_EQ(api->del(path("activities/", act, "?cascade=true&force=true"), b.access).status, 404);
    // a's activity counts as an unknown parent for b, so this is a 400 like the "unknown parent"
    // case.
    EXPECT_EQ(api->post("activities/", {{"name", "Child"}, {"parent_id", act}}, b.access).status,
              400);
    EXPECT_EQ(
        api->post("activities/reorder/", {{"activity_id", act}, {"new_order", 0}}, b.access).status,
        404);
    EXPECT_EQ(api->get("areas/", a.access).body[0]["name"], "Private");
    EXPECT_EQ(api->get("activities/", a.access).body[0]["name"], "Secret");
}

} // namespace
