/*
 * Drives the time-entry editing endpoints of a running server through the ApiTest fixture:
 * boundary moves, activity replacement, splits, overlapping inserts, an entry across midnight and
 * isolation between users. Before each test the EditApi fixture signs up one user who owns two
 * activities, X and Y. Its helpers create entries, adjust boundaries with the test day selected,
 * and render that day as one summary string. Each test checks the layout the server leaves behind
 * by comparing that string after every call, so an expected value reads as the day's entries in
 * order.
 */
#include "server_fixture.h"
#include "timeutil.h"

namespace {

// kDay is the midnight that every at() time counts from. The parse result is dereferenced without
// a check, so the literal must stay parseable.
const Millis kDay = *timeutil::parse_iso("2025-03-04T00:00:00Z");
// One minute in milliseconds, the unit Millis is counted in here.
const Millis kMin = 60000;

// Formats a time of day on the test day. For example, at(9, 30) is kDay + (9*60+30)*kMin = kDay +
// 34,200,000 ms. Hours past 23 carry into the following day.
std::string at(int hour, int minute = 0) {
    return timeutil::format_iso(kDay + (hour * 60 + minute) * kMin);
}

class EditApi : public ApiTest {
  protected:
    // Every test starts from a fresh account whose activity ids x and y are passed as activity_id
    // in later calls.
    void SetUp() override {
        ApiTest::SetUp();
        user = sign_up();
        x = create_activity(user, "X");
        y = create_activity(user, "Y");
    }
    // Creates an entry and returns its id. A non-201 answer is recorded as a failure, but the id
    // is still read from whatever body came back.
    long long add(long long activity, const std::string& start, const std::string& end) {
        auto r = api->post("time-tracking/create-entry/",
                           {{"activity_id", activity}, {"start_time", start}, {"end_time", end}},
                           user.access);
        EXPECT_EQ(r.status, 201) << r.text;
        return r.body["entry"]["id"];
    }
    // "X 09:00-10:00, Y 10:00-11:00" for the day, in time order.
    std::string day(const std::string& date = "2025-03-04") {
        std::string out;
        for (const auto& e :
             api->get("time-tracking/entries/by-date/?date=" + date, user.access).body) {
            if (!out.empty())
                out += ", ";
            // substr(11, 5) cuts HH:MM out of a timestamp shaped like YYYY-MM-DDTHH:MM:SS. Times
            // are not clipped to the date, so an entry across midnight shows its real start and
            // end on both days.
            out += e["activity_name"].get<std::string>() + " " +
                   e["start_time"].get<std::string>().substr(11, 5) + "-" +
                   (e["end_time"].is_null() ? std::string("now")
                                            : e["end_time"].get<std::string>().substr(11, 5));
        }
        return out;
    }
    // Moves the "start" or "end" edge of an entry with the test day as selected_date. It returns
    // the raw result so that callers check the status and body themselves.
    HttpResult adjust(long long id, const char* boundary, const std::string& time) {
        return api->post("time-tracking/adjust-boundary/",
                         {{"entry_id", id},
                          {"boundary", boundary},
                          {"new_time", time},
                          {"selected_date", "2025-03-04"}},
                         user.access);
    }
    // Access token of the signed-up account, used by every call in the fixture.
    Account user;
    // Ids of the account's activities X and Y.
    long long x = 0, y = 0;
};

TEST_F(EditApi, MovingABoundary) {
    long long a = add(x, at(9), at(10));
    long long b = add(y, at(10), at(11));
    long long c = add(x, at(11, 30), at(12));
    // The cases run in order on the same entries, each starting from the layout the previous one
    // left. The start is a: X 9:00-10:00, b: Y 10:00-11:00 and c: X 11:30-12:00.
    struct Case {
        const char* name;
        long long entry;
        const char* boundary;
        std::string time;
        std::string expected;
    } cases[] = {
        {"shrinking drags the touching neighbour", a, "end", at(9, 30),
         "X 09:00-09:30, Y 09:30-11:00, X 11:30-12:00"},
        {"growing into the neighbour cuts it", a, "end", at(10, 30),
         "X 09:00-10:30, Y 10:30-11:00, X 11:30-12:00"},
        {"a start moves back over a gap", c, "start", at(11, 15),
         "X 09:00-10:30, Y 10:30-11:00, X 11:15-12:00"},
        {"covering a neighbour removes it", b, "end", at(12, 30), "X 09:00-10:30, Y 10:30-12:30"},
    };
    // Inside this loop c is the current case, not entry c.
    for (const auto& c : cases) {
        auto r = adjust(c.entry, c.boundary, c.time);
        EXPECT_EQ(r.status, 200) << c.name << ": " << r.text;
        EXPECT_EQ(day(), c.expected) << c.name;
    }
    // Shrinking b back to 11:00 removes nothing, because c was already covered and removed.
    // Stretching a to 13:00 then covers all of b (10:30-11:00), so b is deleted and its id is
    // reported.
    auto last = adjust(b, "end", at(11));
    EXPECT_EQ(last.body["removed_entry_ids"], json::array());
    auto removed = adjust(a, "end", at(13));
    EXPECT_EQ(removed.body["removed_entry_ids"], json::array({b}));
    EXPECT_EQ(day(), "X 09:00-13:00");

    // Each invalid request is checked by status only. An entry id that does not exist gives 404,
    // while the bad times and the unknown boundary name give 400.
    struct Refusal {
        const char* name;
        long long entry;
        const char* boundary;
        std::string time;
        int status;
    } refusals[] = {
        {"end before start", a, "end", at(8), 400},
        {"into the future", a, "end", timeutil::format_iso(timeutil::now_ms() + 3600000), 400},
        {"no such boundary", a, "middle", at(9), 400},
        {"unknown entry", 999999, "end", at(9), 404},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(adjust(r.entry, r.boundary, r.time).status, r.status) << r.name;
}

TEST_F(EditApi, ReplacingAnActivityJoinsBothNeighbours) {
    long long a = add(x, at(9), at(10));
    long long b = add(y, at(10), at(11));
    long long c = add(x, at(11), at(12));
    // b is a Y entry between two X entries and is switched to X. The three touching X entries
    // become one that keeps b's id, and a and c are reported as merged, in that order.
    auto r = api->post("time-tracking/replace-activity/",
                       {{"entry_id", b}, {"new_activity_id", x}, {"selected_date", "2025-03-04"}},
                       user.access);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["entry"]["id"], b);
    EXPECT_EQ(r.body["merged_entry_ids"], json::array({a, c}));
    EXPECT_EQ(day(), "X 09:00-12:00");
}

TEST_F(EditApi, SplittingAnEntry) {
    long long a = add(x, at(9), at(10));
    // Splits entry id at t; the part after t gets the new activity.
    auto split = [&](long long id, const std::string& t, long long activity) {
        return api->post("time-tracking/split-entry/",
                         {{"entry_id", id},
                          {"split_time", t},
                          {"new_activity_id", activity},
                          {"selected_date", "2025-03-04"}},
                         user.access);
    };
    EXPECT_EQ(split(a, at(9), y).status, 400);  // at the start
    EXPECT_EQ(split(a, at(10), y).status, 400); // at the end
    EXPECT_EQ(split(a, at(11), y).status, 400); // outside
    // A split at 9:20 keeps a's id on the first part (X 9:00-9:20) and creates a Y part for
    // 9:20-10:00.
    auto r = split(a, at(9, 20), y);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["first_entry"]["id"], a);
    EXPECT_EQ(day(), "X 09:00-09:20, Y 09:20-10:00");

    // The running entry keeps its second part running.
    Millis start = timeutil::now_ms() - 3600000;
    // An open_segment with no end time, starting an hour before the real clock, opens a running
    // entry. current_entry in the reply carries its id.
    auto began = api->post("time-tracking/sync-offline/",
                           {{"open_segment",
                             {{"client_id", "hour-ago"},
                              {"activity_id", x},
                              {"start_time", timeutil::format_iso(start)}}}},
                           user.access);
    ASSERT_EQ(began.status, 200) << began.text;
    // Splitting one minute in closes the X part and leaves the Y part running, so current tracking
    // now reports Y.
    auto running = split(began.body["current_entry"]["id"], timeutil::format_iso(start + 60000), y);
    ASSERT_EQ(running.status, 200) << running.text;
    EXPECT_TRUE(running.body["second_entry"]["is_active"].get<bool>());
    EXPECT_EQ(api->get("time-tracking/current/", user.access).body["activity_id"], y);
}

TEST_F(EditApi, AddingAnEntryOverExistingOnes) {
    long long a = add(x, at(9), at(10));
    long long b = add(y, at(10), at(11));
    // Y 9:30-10:30 overlaps the end of a and the start of b. a is cut back to 9:30, and the Y time
    // ends up as one entry from 9:30 to 11:00.
    add(y, at(9, 30), at(10, 30));
    EXPECT_EQ(day(), "X 09:00-09:30, Y 09:30-11:00");
    // Inside an entry of another activity: that entry is cut in two.
    add(x, at(10, 15), at(10, 45));
    EXPECT_EQ(day(), "X 09:00-09:30, Y 09:30-10:15, X 10:15-10:45, Y 10:45-11:00");
    // Over everything: the old entries go and are reported.
    auto r =
        api->post("time-tracking/create-entry/",
                  {{"activity_id", x}, {"start_time", at(8)}, {"end_time", at(12)}}, user.access);
    ASSERT_EQ(r.status, 201);
    // The day held four entries (X, Y, X, Y after the cut). All four are reported, and a must be
    // among them.
    EXPECT_EQ(r.body["merged_entry_ids"].size(), 4u);
    EXPECT_NE(std::find(r.body["merged_entry_ids"].begin(), r.body["merged_entry_ids"].end(), a),
              r.body["merged_entry_ids"].end());
    (void)b;
    EXPECT_EQ(day(), "X 08:00-12:00");
    // Both bounds lie in the future relative to the real clock, not the test day.
    auto future = api->post("time-tracking/create-entry/",
                            {{"activity_id", x},
                             {"start_time", timeutil::format_iso(timeutil::now_ms() + 3600000)},
                             {"end_time", timeutil::format_iso(timeutil::now_ms() + 7200000)}},
                            user.access);
    EXPECT_EQ(future.status, 400);
    auto backwards =
        api->post("time-tracking/create-entry/",
                  {{"activity_id", x}, {"start_time", at(14)}, {"end_time", at(13)}}, user.access);
    EXPECT_EQ(backwards.status, 400);
}

TEST_F(EditApi, AnEntryAcrossMidnight) {
    // The end is kDay + 25 hours, which is 01:00 on the next day.
    long long night = add(x, at(23), timeutil::format_iso(kDay + 25 * 60 * kMin));
    EXPECT_EQ(day("2025-03-04"), "X 23:00-01:00");
    // The next date lists the same entry, with today_start_time set to that date's midnight while
    // start_time stays at 23:00.
    auto next = api->get("time-tracking/entries/by-date/?date=2025-03-05", user.access).body;
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0]["today_start_time"], "2025-03-05T00:00:00.000Z");
    // kDay + 24h + 30min is 00:30 on the next day. The edit is made with the first day selected
    // and is checked from the second.
    ASSERT_EQ(adjust(night, "end", timeutil::format_iso(kDay + 24 * 60 * kMin + 30 * kMin)).status,
              200);
    EXPECT_EQ(day("2025-03-05"), "X 23:00-00:30");
}

TEST_F(EditApi, EditsReachTheUsersConnectionsAndNobodyElsesEntries) {
    long long a = add(x, at(9), at(10));
    auto other = sign_up();
    long long theirs = create_activity(other, "Theirs");
    // Another user's request on a gets 404, the same status as an entry id that does not exist.
    EXPECT_EQ(api->post("time-tracking/adjust-boundary/",
                        {{"entry_id", a}, {"boundary", "end"}, {"new_time", at(9, 30)}},
                        other.access)
                  .status,
              404);
    // Replacing a's activity with one owned by a different account is refused with 400.
    EXPECT_EQ(api->post("time-tracking/replace-activity/",
                        {{"entry_id", a}, {"new_activity_id", theirs}}, user.access)
                  .status,
              400);
    // The socket is opened before the edit so that the push caused by adjust reaches it.
    auto socket = Socket::open(server->url(), user.access);
    ASSERT_NE(socket, nullptr);
    adjust(a, "end", at(9, 45));
    auto pushed = socket->next_of("entries_adjusted");
    EXPECT_EQ(pushed["entry"]["id"], a);
    EXPECT_EQ(pushed["removed_entry_ids"], json::array());
    EXPECT_EQ(day(), "X 09:00-09:45");
}

} // namespace
