/*
 * Tests the offline-sync endpoint. A client uploads finished segments and at most one open
 * segment, each tagged with a client_id; the answer lists the applied ids and the resulting
 * current entry. Helpers build segment JSON with ISO times, wrap an upload with a one-hour offline
 * window ending now, and list a user's entries for a date. expect_no_overlap checks that
 * consecutive entries do not overlap. Cases cover retried uploads, filling only uncovered time,
 * continuing a server entry, competing starts, whole-body refusal of malformed input, isolation
 * between users, and time-zone day boundaries.
 */
#include "server_fixture.h"
#include "timeutil.h"

namespace {

class OfflineSyncApi : public ApiTest {
  protected:
    // server_id null marks a segment new to the server; a number names an existing entry the
    // segment continues, as the server_id test shows.
    static json segment(const std::string& id, long long activity, Millis start, Millis end,
                        json server_id = nullptr) {
        return {{"client_id", id},
                {"server_id", server_id},
                {"activity_id", activity},
                {"start_time", timeutil::format_iso(start)},
                {"end_time", timeutil::format_iso(end)}};
    }
    static json open_segment(const std::string& id, long long activity, Millis start,
                             json server_id = nullptr) {
        return {{"client_id", id},
                {"server_id", server_id},
                {"activity_id", activity},
                {"start_time", timeutil::format_iso(start)}};
    }
    // offline_since, offline_until and client_now all come from one reading of the clock, so the
    // window is exactly the last hour.
    HttpResult upload(const Account& a, json segments, json open = nullptr) {
        Millis now = timeutil::now_ms();
        return api->post("time-tracking/sync-offline/",
                         {{"segments", segments},
                          {"open_segment", open},
                          {"offline_since", timeutil::format_iso(now - 3600000)},
                          {"offline_until", timeutil::format_iso(now)},
                          {"client_now", timeutil::format_iso(now)}},
                         a.access);
    }
    json day(const Account& a, const std::string& date) {
        return api->get("time-tracking/entries/by-date/?date=" + date, a.access).body;
    }
    // ISO strings in one fixed format compare like the times they hold. An entry whose end_time is
    // null, such as a running one, is skipped as the earlier side of a pair.
    static void expect_no_overlap(const json& entries) {
        for (size_t i = 1; i < entries.size(); ++i) {
            if (!entries[i - 1]["end_time"].is_null()) {
                EXPECT_LE(entries[i - 1]["end_time"].get<std::string>(),
                          entries[i]["start_time"].get<std::string>())
                    << entries.dump();
            }
        }
    }
};

// A fixed past day keeps the expectations independent of the time of the run.
const Millis kDay = *timeutil::parse_iso("2025-03-04T00:00:00Z");
// One hour in milliseconds, used with kDay to place segments at whole hours of 4 March UTC.
const Millis kHour = 3600000;

TEST_F(OfflineSyncApi, RetriedUploadAppliesNothingTwiceButListsEverything) {
    auto a = sign_up();
    long long act = create_activity(a, "Offline work");
    json segments = json::array({segment("c-1", act, kDay + 9 * kHour, kDay + 10 * kHour),
                                 segment("c-2", act, kDay + 11 * kHour, kDay + 12 * kHour)});
    Millis now = timeutil::now_ms();
    // The open segment started a minute ago becomes the current entry; c-1 and c-2 land on 4
    // March.
    auto first = upload(a, segments, open_segment("c-3", act, now - 60000));
    ASSERT_EQ(first.status, 200) << first.text;
    EXPECT_EQ(first.body["applied"], json::array({"c-1", "c-2", "c-3"}));
    EXPECT_EQ(first.body["current_entry"]["activity_id"], act);

    // The answer was lost; the client sends the same upload again.
    auto retry = upload(a, segments, open_segment("c-3", act, now - 60000));
    ASSERT_EQ(retry.status, 200);
    EXPECT_EQ(retry.body["applied"], json::array({"c-1", "c-2", "c-3"}));
    EXPECT_EQ(retry.body["current_entry"]["id"], first.body["current_entry"]["id"]);
    // Only c-1 and c-2 fall on 4 March, and neither was stored twice.
    EXPECT_EQ(day(a, "2025-03-04").size(), 2u);
}

TEST_F(OfflineSyncApi, SegmentsFillOnlyTheTimeNoEntryCovers) {
    auto a = sign_up();
    long long here = create_activity(a, "Recorded here"), there = create_activity(a, "Offline");
    // "base" occupies 10:00–11:00 with the other activity; every later segment must go around it.
    ASSERT_EQ(upload(a, json::array({segment("base", here, kDay + 10 * kHour, kDay + 11 * kHour)}))
                  .status,
              200);
    struct Case {
        const char* name;
        Millis start, end;
        std::vector<std::pair<Millis, Millis>> expected_offline_parts;
    } cases[] = {
        {"overlaps the end",
         kDay + 10 * kHour + kHour / 2,
         kDay + 12 * kHour,
         {{kDay + 11 * kHour, kDay + 12 * kHour}}},
        {"covers it entirely",
         kDay + 9 * kHour,
         kDay + 13 * kHour,
         {{kDay + 9 * kHour, kDay + 10 * kHour}}},
        {"inside it", kDay + 10 * kHour + 60000, kDay + 10 * kHour + 120000, {}},
    };
    // n gives each case its own client_id so no upload looks like a retry of an earlier one.
    int n = 0;
    for (const auto& c : cases) {
        auto r =
            upload(a, json::array({segment("case-" + std::to_string(n++), there, c.start, c.end)}));
        ASSERT_EQ(r.status, 200) << c.name;
        // Each case counts as applied even when, like "inside it", none of its time is stored.
        EXPECT_EQ(r.body["applied"].size(), 1u) << c.name;
    }
    auto entries = day(a, "2025-03-04");
    expect_no_overlap(entries);
    // 09-10 offline, 10-11 here, 11-13 offline (11-12 and 12-13 joined into one entry).
    ASSERT_EQ(entries.size(), 3u) << entries.dump();
    EXPECT_EQ(entries[0]["activity_id"], there);
    EXPECT_EQ(entries[0]["start_time"], "2025-03-04T09:00:00.000Z");
    EXPECT_EQ(entries[1]["activity_id"], here);
    EXPECT_EQ(entries[1]["end_time"], "2025-03-04T11:00:00.000Z");
    EXPECT_EQ(entries[2]["activity_id"], there);
    EXPECT_EQ(entries[2]["start_time"], "2025-03-04T11:00:00.000Z");
    EXPECT_EQ(entries[2]["end_time"], "2025-03-04T13:00:00.000Z");
}

TEST_F(OfflineSyncApi, ASegmentWithServerIdEndsTheEntryItContinues) {
    auto a = sign_up();
    long long act = create_activity(a, "Started online"), next = create_activity(a, "Then");
    // An entry started online; its id is then sent as the server_id of the first segment.
    auto started = api->post("time-tracking/start/", {{"activity_id", act}}, a.access);
    long long entry = started.body["id"];
    Millis start = *timeutil::parse_iso(started.body["start_time"]);
    Millis stop = timeutil::now_ms();
    // Offline: stopped it, then started another activity.
    auto r = upload(a, json::array({segment("s-1", act, start, stop, entry)}),
                    open_segment("s-2", next, stop));
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["applied"], json::array({"s-1", "s-2"}));
    EXPECT_EQ(r.body["current_entry"]["activity_id"], next);
    // The date is the UTC date of stop, so the listed day contains the continued entry.
    auto today = day(a, timeutil::format_date(timeutil::local_date_of("UTC", stop)));
    expect_no_overlap(today);
    ASSERT_GE(today.size(), 2u);
    // The continued entry keeps its id and takes stop as its end, instead of a new entry
    // appearing.
    EXPECT_EQ(today[0]["id"], entry);
    EXPECT_EQ(today[0]["end_time"], timeutil::format_iso(stop));
}

TEST_F(OfflineSyncApi, TheLaterIntentDecidesWhatRuns) {
    auto a = sign_up();
    long long online = create_activity(a, "Online"), offline = create_activity(a, "Offline");
    Millis now = timeutil::now_ms();
    api->post("time-tracking/start/", {{"activity_id", online}}, a.access);
    // The offline device started earlier than the online one: the online start stays.
    auto earlier = upload(a, json::array(), open_segment("o-1", offline, now - 120000));
    EXPECT_EQ(earlier.body["current_entry"]["activity_id"], online);
    // A later offline start replaces what runs.
    auto later = upload(a, json::array(), open_segment("o-2", offline, timeutil::now_ms() + 5));
    EXPECT_EQ(later.body["current_entry"]["activity_id"], offline);
    expect_no_overlap(day(a, timeutil::format_date(timeutil::local_date_of("UTC", now))));
}

// Malformed uploads must be answered 400 and store nothing; foreign ids must not reach another
// user's data.
TEST_F(OfflineSyncApi, BadUploadsAreRefusedWhole) {
    auto a = sign_up(), b = sign_up();
    long long act = create_activity(a, "Mine");
    long long theirs = create_activity(b, "Theirs");
    auto b_entry = api->post("time-tracking/start/", {{"activity_id", theirs}}, b.access);
    struct Case {
        const char* name;
        json body;
    } cases[] = {
        {"segments not a list", {{"segments", "x"}}},
        {"missing end",
         {{"segments", json::array({{{"client_id", "x1"},
                                     {"activity_id", act},
                                     {"start_time", "2025-03-04T09:00:00Z"}}})}}},
        {"bad time",
         {{"segments", json::array({segment("x2", act, kDay, kDay + kHour)})},
          {"open_segment",
           {{"client_id", "x3"}, {"activity_id", act}, {"start_time", "yesterday"}}}}},
    };
    for (const auto& c : cases) {
        auto r = api->post("time-tracking/sync-offline/", c.body, a.access);
        EXPECT_EQ(r.status, 400) << c.name << ": " << r.text;
    }
    // The "bad time" body had a valid segment x2 on 4 March, yet nothing was stored, so a refusal
    // drops the whole upload.
    EXPECT_EQ(day(a, "2025-03-04"), json::array());

    // Another user's activity or entry id is not a way into their data.
    auto r = upload(a, json::array({segment("y1", theirs, kDay, kDay + kHour),
                                    segment("y2", act, kDay + 2 * kHour, kDay + 3 * kHour,
                                            b_entry.body["id"])}));
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["applied"], json::array({"y1", "y2"}));
    auto mine = day(a, "2025-03-04");
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["activity_id"], act);
    // B's running entry is unchanged.
    EXPECT_EQ(api->get("time-tracking/current/", b.access).body["id"], b_entry.body["id"]);
}

TEST_F(OfflineSyncApi, DayBoundariesFollowTheUsersTimeZone) {
    auto berlin = sign_up("Europe/Berlin"), utc = sign_up("UTC");
    for (auto* u : {&berlin, &utc}) {
        long long act = create_activity(*u, "Night");
        // 23:30Z on 1 March to 00:30Z on 2 March, uploaded for both users.
        upload(*u, json::array({segment("n", act, *timeutil::parse_iso("2025-03-01T23:30:00Z"),
                                        *timeutil::parse_iso("2025-03-02T00:30:00Z"))}));
    }
    // In Berlin the entry is 00:30-01:30 on 2 March.
    EXPECT_EQ(day(berlin, "2025-03-01"), json::array());
    ASSERT_EQ(day(berlin, "2025-03-02").size(), 1u);
    // today_start_time is null when the entry begins on the listed day.
    EXPECT_TRUE(day(berlin, "2025-03-02")[0]["today_start_time"].is_null());
    // In UTC it spans midnight: it shows on both days, counting from midnight on the second.
    EXPECT_EQ(day(utc, "2025-03-01").size(), 1u);
    auto second = day(utc, "2025-03-02");
    ASSERT_EQ(second.size(), 1u);
    // On the UTC user's second day the entry is clipped to start at midnight.
    EXPECT_EQ(second[0]["today_start_time"], "2025-03-02T00:00:00.000Z");
}

} // namespace
