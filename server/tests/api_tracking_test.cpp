/*
 * Tests the live tracking endpoints: start, switch, stop and current, entries by date, deletion,
 * suggestion lists and tile positions. Each test signs up fresh users on the suite's shared
 * server. The fixture's today and entries_today take the current date in UTC, so the entries
 * started during a test are read back from that day's list.
 */
#include "server_fixture.h"
#include "timeutil.h"

#include <set>
#include <thread>

namespace {

class TrackingApi : public ApiTest {
  protected:
    std::string today() {
        return timeutil::format_date(timeutil::local_date_of("UTC", timeutil::now_ms()));
    }
    json entries_today(const Account& a) {
        return api->get("time-tracking/entries/by-date/?date=" + today(), a.access).body;
    }
};

TEST_F(TrackingApi, StartSwitchStopAndCurrent) {
    auto a = sign_up();
    long long reading = create_activity(a, "Reading");
    long long writing = create_activity(a, "Writing");
    // An activity created with trackable false cannot be started; the refusal below expects 400
    // for it.
    long long folder = create_activity(a, "Hobbies", {{"trackable", false}});

    // Each refusal must also come with a non-empty JSON object as its error body.
    struct Case {
        const char* name;
        const char* path;
        json body;
        int status;
    } refusals[] = {
        {"folder", "time-tracking/start/", {{"activity_id", folder}}, 400},
        {"unknown activity", "time-tracking/start/", {{"activity_id", 999999}}, 404},
        {"missing id", "time-tracking/start/", json::object(), 400},
        {"id as text", "time-tracking/switch/", {{"activity_id", "1"}}, 400},
        {"negative id", "time-tracking/switch/", {{"activity_id", -3}}, 400},
    };
    for (const auto& c : refusals) {
        auto r = api->post(c.path, c.body, a.access);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
        EXPECT_TRUE(r.body.is_object() && !r.body.empty()) << c.name;
    }
    // With nothing running, current answers with a JSON null body.
    EXPECT_TRUE(api->get("time-tracking/current/", a.access).body.is_null());

    auto started = api->post("time-tracking/start/", {{"activity_id", reading}}, a.access);
    ASSERT_EQ(started.status, 201) << started.text;
    EXPECT_EQ(started.body["is_active"], true);
    EXPECT_TRUE(started.body["end_time"].is_null());
    EXPECT_EQ(started.body["activity_name"], "Reading");
    EXPECT_EQ(api->get("time-tracking/current/", a.access).body["id"], started.body["id"]);

    // Starting what already runs changes nothing.
    auto again = api->post("time-tracking/start/", {{"activity_id", reading}}, a.access);
    // Starting the activity that already runs answers with the running entry's id instead of
    // opening a second entry.
    EXPECT_EQ(again.body["id"], started.body["id"]);

    auto switched = api->post("time-tracking/switch/", {{"activity_id", writing}}, a.access);
    ASSERT_EQ(switched.status, 200) << switched.text;
    EXPECT_EQ(switched.body["new_entry"]["activity_id"], writing);
    EXPECT_EQ(switched.body["old_entry"]["id"], started.body["id"]);
    EXPECT_FALSE(switched.body["old_entry"]["end_time"].is_null());
    // The old entry ends exactly where the new one starts, leaving no gap between them.
    EXPECT_EQ(switched.body["old_entry"]["end_time"], switched.body["new_entry"]["start_time"]);

    auto stopped = api->post("time-tracking/stop/", json::object(), a.access);
    EXPECT_EQ(stopped.status, 200);
    EXPECT_TRUE(api->get("time-tracking/current/", a.access).body.is_null());
    // A second stop (another device was first) is no failure.
    EXPECT_EQ(api->request("POST", "time-tracking/stop/", "", a.access).status, 200);

    auto entries = entries_today(a);
    // Reading then Writing, in start order, both finished.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["activity_id"], reading);
    EXPECT_EQ(entries[1]["activity_id"], writing);
    EXPECT_EQ(entries[1]["is_active"], false);
}

// Eight threads race, even indexes switching and odd ones starting. Each builds its own Client and
// so its own session.
TEST_F(TrackingApi, ConcurrentStartsLeaveOneRunningEntry) {
    auto a = sign_up();
    std::vector<long long> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(create_activity(a, "Activity " + std::to_string(i)));
    std::vector<std::thread> threads;
    std::vector<int> statuses(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&, i] {
            Client c(server->url());
            statuses[i] = c.post(i % 2 ? "time-tracking/start/" : "time-tracking/switch/",
                                 {{"activity_id", ids[i]}}, a.access)
                              .status;
        });
    for (auto& t : threads)
        t.join();
    for (int s : statuses)
        EXPECT_TRUE(s == 200 || s == 201 || s == 409) << s;
    auto entries = entries_today(a);
    int running = 0;
    for (const auto& e : entries)
        running += e["is_active"].get<bool>() ? 1 : 0;
    // Whatever the interleaving, exactly one entry is left active.
    EXPECT_EQ(running, 1);
    // Finished entries never overlap.
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(entries[i - 1]["end_time"].get<std::string>(),
                  entries[i]["start_time"].get<std::string>());
    // current must agree with the list and report a running entry.
    EXPECT_EQ(api->get("time-tracking/current/", a.access).body["is_active"], true);
}

TEST_F(TrackingApi, EntriesByDateValidatesTheDate) {
    auto a = sign_up();
    // Refused forms: no date, empty date, 30 February, unpadded month and day, a word, and a date
    // with a time. Each answer has a detail field.
    for (const char* q : {"", "?date=", "?date=2025-02-30", "?date=2025-2-3", "?date=yesterday",
                          "?date=2025-02-03T00:00"}) {
        auto r = api->get(std::string("time-tracking/entries/by-date/") + q, a.access);
        EXPECT_EQ(r.status, 400) << q;
        EXPECT_TRUE(r.body.contains("detail"));
    }
    EXPECT_EQ(api->get("time-tracking/entries/by-date/?date=2025-02-28", a.access).body,
              json::array());
}

TEST_F(TrackingApi, DeletingEntriesAndUsersAreIsolated) {
    auto a = sign_up(), b = sign_up();
    long long act = create_activity(a, "Mine");
    long long other = create_activity(b, "Theirs");
    auto started = api->post("time-tracking/start/", {{"activity_id", act}}, a.access);
    long long entry = started.body["id"];

    // B can neither track A's activity nor see or delete A's entry.
    EXPECT_EQ(api->post("time-tracking/start/", {{"activity_id", act}}, b.access).status, 404);
    EXPECT_EQ(api->post("time-tracking/switch/", {{"activity_id", act}}, b.access).status, 404);
    EXPECT_EQ(api->del("time-tracking/entries/" + std::to_string(entry) + "/", b.access).status,
              404);
    EXPECT_TRUE(api->get("time-tracking/current/", b.access).body.is_null());
    EXPECT_EQ(entries_today(b), json::array());
    EXPECT_EQ(api->get("time-tracking/recent-activities/", b.access).body, json::array());
    // B's stop with nothing running succeeds and leaves A's entry running.
    EXPECT_EQ(api->post("time-tracking/stop/", json::object(), b.access).status, 200);
    EXPECT_EQ(api->get("time-tracking/current/", a.access).body["id"], entry);
    EXPECT_EQ(api->post("time-tracking/start/", {{"activity_id", other}}, b.access).status, 201);

    // Deleting the running entry leaves nothing current; a second delete and a non-numeric id both
    // give 404.
    EXPECT_EQ(api->del("time-tracking/entries/" + std::to_string(entry) + "/", a.access).status,
              204);
    EXPECT_TRUE(api->get("time-tracking/current/", a.access).body.is_null());
    EXPECT_EQ(api->del("time-tracking/entries/" + std::to_string(entry) + "/", a.access).status,
              404);
    EXPECT_EQ(api->del("time-tracking/entries/abc/", a.access).status, 404);
    EXPECT_EQ(api->get("time-tracking/current/", b.access).body["activity_id"], other);
}

TEST_F(TrackingApi, SuggestionListsFollowTheUsersHabits) {
    auto a = sign_up();
    long long read = create_activity(a, "Read"), write = create_activity(a, "Write"),
              walk = create_activity(a, "Walk");
    // Sequence Read, Write, Read, Walk, Read, Write through switch, so each call ends the previous
    // entry.
    for (long long id : {read, write, read, walk, read, write})
        ASSERT_LT(api->post("time-tracking/switch/", {{"activity_id", id}}, a.access).status, 300);

    // Distinct activities, most recent first: Write, then Read, then Walk.
    EXPECT_EQ(api->get("time-tracking/recent-activities/", a.access).body,
              json::array({write, read, walk}));
    // After Read came Write twice and Walk once.
    EXPECT_EQ(
        api->get("time-tracking/next-activities/?after=" + std::to_string(read), a.access).body,
        json::array({write, walk}));
    // after must be present and numeric.
    EXPECT_EQ(api->get("time-tracking/next-activities/?after=abc", a.access).status, 400);
    EXPECT_EQ(api->get("time-tracking/next-activities/", a.access).status, 400);

    // Yesterday at this time the user walked; around-now says so.
    auto now = timeutil::now_ms();
    // A finished segment from ten minutes before to ten minutes after this time yesterday.
    auto upload = api->post(
        "time-tracking/sync-offline/",
        {{"segments", json::array({{{"client_id", "yesterday"},
                                    {"server_id", nullptr},
                                    {"activity_id", walk},
                                    {"start_time", timeutil::format_iso(now - 86400000 - 600000)},
                                    {"end_time", timeutil::format_iso(now - 86400000 + 600000)}}})},
         {"open_segment", nullptr},
         {"client_now", timeutil::format_iso(now)}},
        a.access);
    ASSERT_EQ(upload.status, 200) << upload.text;
    // around-now suggests Walk, the activity recorded around this clock time a day earlier.
    EXPECT_EQ(api->get("time-tracking/around-now/", a.access).body, json::array({walk}));

    // A removed activity is no longer suggested.
    api->del("activities/" + std::to_string(walk) + "/?cascade=true&keep_entries=true", a.access);
    EXPECT_EQ(api->get("time-tracking/recent-activities/", a.access).body,
              json::array({write, read}));
}

TEST_F(TrackingApi, TilesKeepOnePerActivityInTwelveColumns) {
    auto a = sign_up(), b = sign_up();
    long long x = create_activity(a, "X"), y = create_activity(a, "Y");
    long long theirs = create_activity(b, "Z");
    // Columns 0–11 are accepted and 12 refused; negative rows, the same activity twice, another
    // user's activity and a non-list are all refused with 400.
    struct Case {
        const char* name;
        json positions;
        int status;
    } cases[] = {
        {"valid",
         json::array({{{"activityId", x}, {"col", 0}, {"row", 0}},
                      {{"activityId", y}, {"col", 11}, {"row", 3}}}),
         200},
        {"column 12", json::array({{{"activityId", x}, {"col", 12}, {"row", 0}}}), 400},
        {"negative row", json::array({{{"activityId", x}, {"col", 1}, {"row", -1}}}), 400},
        {"twice",
         json::array({{{"activityId", x}, {"col", 1}, {"row", 0}},
                      {{"activityId", x}, {"col", 2}, {"row", 0}}}),
         400},
        {"foreign", json::array({{{"activityId", theirs}, {"col", 1}, {"row", 0}}}), 400},
        {"not a list", json::object(), 400},
    };
    for (const auto& c : cases) {
        auto r = api->post("tile-positions/save/", {{"positions", c.positions}}, a.access);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
    }
    // Only the valid save stands; each refused save changed nothing.
    auto tiles = api->get("tile-positions/", a.access).body;
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0], json({{"activityId", x}, {"col", 0}, {"row", 0}}));
    EXPECT_EQ(tiles[1], json({{"activityId", y}, {"col", 11}, {"row", 3}}));
    // B has saved no tiles and sees none of A's.
    EXPECT_EQ(api->get("tile-positions/", b.access).body, json::array());
}

} // namespace
