/*
 * Checks period ranges and daily goal targets against hand-worked calendar dates.
 * periods::containing maps a period type, an anchor date and a week start to the first and last
 * date of that period. periods::step_back moves a whole number of periods back. goal_target gives
 * one day's expected minutes, and goal_for_period sums them over a range.
 */
#include "periods.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using periods::Period;
using timeutil::LocalDate;

TEST(Periods, RangesContainingADate) {
    struct Case {
        const char* type;
        LocalDate anchor;
        int week_start;
        LocalDate first, last;
    } cases[] = {
        {"day", {2025, 3, 4}, 1, {2025, 3, 4}, {2025, 3, 4}},
        {"week", {2025, 3, 4}, 1, {2025, 3, 3}, {2025, 3, 9}},
        {"week", {2025, 3, 4}, 0, {2025, 3, 2}, {2025, 3, 8}},
        {"week", {2025, 3, 2}, 1, {2025, 2, 24}, {2025, 3, 2}},
        {"week", {2025, 3, 1}, 6, {2025, 3, 1}, {2025, 3, 7}},
        {"month", {2024, 2, 10}, 1, {2024, 2, 1}, {2024, 2, 29}},
        {"quarter", {2025, 12, 31}, 1, {2025, 10, 1}, {2025, 12, 31}},
        {"year", {2025, 6, 15}, 1, {2025, 1, 1}, {2025, 12, 31}},
    };
    // week_start numbers weekdays from 0 = Sunday. Tuesday 4 March 2025 falls in 3–9 March with 1
    // (Monday) and in 2–8 March with 0. Sunday 2 March with a Monday start closes the week 24
    // February – 2 March. Saturday 1 March with 6 opens its week.
    for (const auto& c : cases) {
        auto p = periods::containing(c.type, c.anchor, c.week_start);
        ASSERT_TRUE(p) << c.type;
        EXPECT_EQ(p->first, c.first) << c.type << " " << timeutil::format_date(c.anchor);
        EXPECT_EQ(p->last, c.last) << c.type << " " << timeutil::format_date(c.anchor);
    }
    // An unknown period type gives an empty result rather than a range.
    EXPECT_FALSE(periods::containing("decade", {2025, 1, 1}, 1));
    // The last argument counts periods. From 31 March, one month back is all of February (28 days
    // in 2025), so the step moves whole periods instead of keeping the day of the month. Thirteen
    // months back from January 2025 lands in December 2023.
    auto back = periods::step_back("month", {2025, 3, 31}, 1, 1);
    EXPECT_EQ(back.first, (LocalDate{2025, 2, 1}));
    EXPECT_EQ(back.last, (LocalDate{2025, 2, 28}));
    EXPECT_EQ(periods::step_back("month", {2025, 1, 15}, 1, 13).first, (LocalDate{2023, 12, 1}));
}

TEST(Periods, GoalTargetsPerDay) {
    json weekly = {{"goalType", "exact"},
                   {"periodType", "weekly"},
                   {"targetMinutes", 60},
                   {"customSchedule", {{"type", "weekly"}, {"schedule", {{"monday", 60}}}}}};
    json monthly = {{"goalType", "minimum"},
                    {"periodType", "monthly"},
                    {"targetMinutes", 45},
                    {"customSchedule", {{"type", "monthly"}, {"schedule", {{"31", 45}}}}}};
    json workday = {{"goalType", "minimum"}, {"periodType", "workday"}, {"targetMinutes", 30}};
    struct Case {
        const char* name;
        json goal;
        LocalDate day;
        std::optional<int> target;
    } cases[] = {
        {"weekly on its day", weekly, {2025, 3, 3}, 60},
        {"weekly on another day counts 0", weekly, {2025, 3, 4}, 0},
        {"monthly 31 on 30 April", monthly, {2025, 4, 30}, 45},
        {"monthly 31 on 29 April", monthly, {2025, 4, 29}, 0},
        {"workday on Friday", workday, {2025, 3, 7}, 30},
        {"workday on Saturday", workday, {2025, 3, 8}, std::nullopt},
        {"no goal", nullptr, {2025, 3, 8}, std::nullopt},
    };
    // The weekly schedule is keyed by weekday name: Monday 3 March gets 60 and Tuesday gets 0. The
    // monthly key "31" falls on the last day of a shorter month: 30 April gets 45 and 29 April
    // gets 0. A workday goal gives nullopt on Saturday, and so does a null goal.
    for (const auto& c : cases)
        EXPECT_EQ(periods::goal_target(c.goal, c.day), c.target) << c.name;
    // Daily targets are summed over the range: 3–9 March holds five workdays, so 5 × 30 = 150. A
    // weekend-only range has no counted day and yields nullopt, not 0.
    EXPECT_EQ(periods::goal_for_period(workday, {{2025, 3, 3}, {2025, 3, 9}}), 150);
    EXPECT_EQ(periods::goal_for_period(workday, {{2025, 3, 8}, {2025, 3, 9}}), std::nullopt);
}

} // namespace
