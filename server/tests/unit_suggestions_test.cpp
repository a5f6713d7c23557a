#include "suggestions.h"

#include <gtest/gtest.h>

namespace {

const Millis kDay = 24LL * 3600 * 1000;
const Millis kNow = 100 * kDay;

Entry entry(Id activity, Millis start, Millis minutes) {
    Entry e;
    e.activity_id = activity;
    e.start_time = start;
    e.end_time = start + minutes * 60000;
    return e;
}

TEST(Suggestions, NextAfterPrefersTheRecentHabit) {
    // Long ago, after 1 came 2 (three times); lately, after 1 comes 3 (twice).
    std::vector<Entry> chronological;
    for (int d : {90, 89, 88})
        for (Id a : {1, 2})
            chronological.push_back(entry(a, kNow - d * kDay + (a - 1) * 3600000, 60));
    for (int d : {2, 1})
        for (Id a : {1, 3})
            chronological.push_back(entry(a, kNow - d * kDay + (a == 1 ? 0 : 3600000), 60));
    // a follower that came too late does not count
    chronological.push_back(entry(1, kNow - 3600000 * 5, 10));
    chronological.push_back(entry(4, kNow - 3600000 * 2, 10));
    std::vector<Entry> newest_first(chronological.rbegin(), chronological.rend());
    EXPECT_EQ(suggestions::next_after(newest_first, 1, {1, 2, 3, 4}, kNow),
              (std::vector<Id>{3, 2}));
    EXPECT_EQ(suggestions::next_after(newest_first, 1, {1, 2, 4}, kNow), (std::vector<Id>{2}));
    EXPECT_EQ(suggestions::recent(newest_first, {1, 2, 3, 4}), (std::vector<Id>{4, 1, 3, 2}));
}

TEST(Suggestions, AroundNowWeighsTimeOfDayAndWeekday) {
    std::vector<Entry> newest_first = {
        entry(5, kNow - 1 * kDay - 30 * 60000, 60),  // yesterday, right at this time
        entry(6, kNow - 7 * kDay - 10 * 60000, 40),  // same weekday last week
        entry(7, kNow - 2 * kDay + 4 * 3600000, 60), // another time of day
        entry(8, kNow - 3 * kDay, 60),               // removed activity
    };
    auto ranked = suggestions::around_now(newest_first, "UTC", kNow, {5, 6, 7}, 10);
    EXPECT_EQ(ranked, (std::vector<Id>{5, 6}));
}

} // namespace
