/*
 * Tests the input checks used by the API: the sign-up email rule, password length, colour
 * normalisation and the shape of goal objects. Each check reports success with an empty result and
 * a problem with a non-empty one. password_problem returns the message text, and normalize_color
 * returns the canonical colour.
 */
#include "validation.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(Validation, EmailFollowsTheSignUpRule) {
    // An email needs exactly one @, a non-empty local part and a dotted domain with no empty label
    // at either end; spaces are refused.
    for (const char* good : {"a@b.co", "first.last+tag@example.co.uk"})
        EXPECT_TRUE(validation::is_valid_email(good)) << good;
    for (const char* bad : {"", "a@b", "@b.co", "a@.co", "a@b.", "a b@c.de", "a@b@c.de"})
        EXPECT_FALSE(validation::is_valid_email(bad)) << bad;
}

TEST(Validation, PasswordLengthCountsCharacters) {
    // Each problem comes back as a user-facing message, with a different message for an empty
    // password than for a short one.
    EXPECT_EQ(validation::password_problem(""), "Password is required");
    EXPECT_EQ(validation::password_problem("1234567"), "Password must be at least 8 characters");
    EXPECT_FALSE(validation::password_problem("12345678"));
    // Seven characters that take more than eight bytes are still too short.
    EXPECT_TRUE(validation::password_problem("äöüäöüä"));
}

TEST(Validation, Colours) {
    // A colour is '#' followed by exactly six hex digits, with the digits lowercased.
    EXPECT_EQ(validation::normalize_color("#3B82F6"), "#3b82f6");
    for (const char* bad : {"3b82f6", "#3b82f", "#3b82f6a", "#gggggg", "red"})
        EXPECT_FALSE(validation::normalize_color(bad)) << bad;
}

TEST(Validation, Goals) {
    // A null goal (no goal) and a null customSchedule are both valid. Monthly schedule keys are
    // day numbers or "last".
    json ok[] = {
        nullptr,
        {{"goalType", "maximum"},
         {"periodType", "daily"},
         {"targetMinutes", 60},
         {"customSchedule", nullptr}},
        {{"goalType", "exact"},
         {"periodType", "monthly"},
         {"targetMinutes", 30},
         {"customSchedule", {{"type", "monthly"}, {"schedule", {{"1", 10}, {"last", 20}}}}}},
    };
    for (const auto& g : ok)
        EXPECT_FALSE(validation::goal_problem(g)) << g.dump();
    // Cases in order: not an object, an unknown periodType, a negative target, an unknown weekday,
    // a schedule type that differs from periodType, day 32, a zero-padded "01", and 1441 minutes
    // in one day, above 24 × 60 = 1440.
    json bad[] = {
        "daily",
        {{"goalType", "minimum"}, {"periodType", "yearly"}, {"targetMinutes", 60}},
        {{"goalType", "minimum"}, {"periodType", "daily"}, {"targetMinutes", -1}},
        {{"goalType", "minimum"},
         {"periodType", "weekly"},
         {"targetMinutes", 60},
         {"customSchedule", {{"type", "weekly"}, {"schedule", {{"funday", 10}}}}}},
        {{"goalType", "minimum"},
         {"periodType", "weekly"},
         {"targetMinutes", 60},
         {"customSchedule", {{"type", "monthly"}, {"schedule", {{"1", 10}}}}}},
        {{"goalType", "minimum"},
         {"periodType", "monthly"},
         {"targetMinutes", 60},
         {"customSchedule", {{"type", "monthly"}, {"schedule", {{"32", 10}}}}}},
        {{"goalType", "minimum"},
         {"periodType", "monthly"},
         {"targetMinutes", 60},
         {"customSchedule", {{"type", "monthly"}, {"schedule", {{"01", 10}}}}}},
        {{"goalType", "minimum"},
         {"periodType", "weekly"},
         {"targetMinutes", 60},
         {"customSchedule", {{"type", "weekly"}, {"schedule", {{"monday", 1441}}}}}},
    };
    for (const auto& g : bad)
        EXPECT_TRUE(validation::goal_problem(g)) << g.dump();
}

} // namespace
