/*
 * Provides stateless checks on user input: e-mail shape, password length, hex colours, goal JSON
 * and single profile PATCH members, plus helpers that trim and lower-case text. The *_problem
 * functions return nullopt for an acceptable value and otherwise the sentence to show the user.
 * normalize_color does the check and produces the stored form in one optional. normalize_email
 * builds on trim. profile_member_problem and is_pomodoro_setting read the same name tables in the
 * anonymous namespace, so a setting added there is both recognized and checked.
 */
#include "validation.h"

#include <array>
#include <cctype>
#include <set>

namespace validation {

bool is_valid_email(const std::string& email) {
    // The length is counted in bytes, before any other rule.
    if (email.size() > 254)
        return false;
    auto at = email.find('@');
    // Refuses a missing '@', an '@' in the first position, and any second '@' after the first.
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    // The cast to unsigned char keeps std::isspace defined for bytes above 127.
    for (unsigned char c : email)
        if (std::isspace(c))
            return false;
    auto dot = email.rfind('.');
    // at least one character between "@" and the last ".", and one after it
    return dot != std::string::npos && dot > at + 1 && dot + 1 < email.size();
}

std::string normalize_email(const std::string& email) {
    std::string out = trim(email);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> password_problem(const std::string& password) {
    if (password.empty())
        return "Password is required";
    // Counted in characters, as the sign-up screen counts them, not in bytes.
    size_t characters = 0;
    // A byte whose top two bits are 10 is a UTF-8 continuation byte and is skipped. So
    // "längeres-pw" is 12 bytes but counts as 11 characters.
    for (unsigned char c : password)
        if ((c & 0xC0) != 0x80)
            ++characters;
    if (characters < kMinPasswordLength)
        return "Password must be at least 8 characters";
    // The upper bound is checked against bytes, not the counted characters. Both messages spell
    // out the values of kMinPasswordLength and kMaxPasswordLength.
    if (password.size() > kMaxPasswordLength)
        return "Password must be at most 256 characters";
    return std::nullopt;
}

// An empty or all-blank string gives "". For " Work ", first=1 and last=4, which yields "Work".
std::string trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return "";
    auto last = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(first, last - first + 1);
}

std::optional<std::string> normalize_color(const std::string& text) {
    // Only the exact form '#' followed by six characters is considered, so "#fff" and "blue" fail
    // on length alone.
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    std::string out = "#";
    for (size_t i = 1; i < 7; ++i) {
        // Lower-casing before the hex test makes the output canonical: "#3B82F6" becomes
        // "#3b82f6".
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        out += c;
    }
    return out;
}

// Fields are checked in order (goalType, periodType, targetMinutes, then the schedule), and only
// the first failure is reported. The target may be at most 31 × 1440 = 44640 minutes. The target
// message is the same whether the value is fractional, negative or too large.
std::optional<std::string> goal_problem(const nlohmann::json& goal) {
    if (goal.is_null())
        return std::nullopt;
    if (!goal.is_object())
        return "The goal must be an object or null.";
    static const std::set<std::string> goal_types = {"minimum", "maximum", "exact"};
    static const std::set<std::string> period_types = {"daily", "workday", "weekend", "weekly",
                                                       "monthly"};
    auto type = goal.find("goalType");
    if (type == goal.end() || !type->is_string() || !goal_types.count(type->get<std::string>()))
        return "The goal type must be minimum, maximum or exact.";
    auto period = goal.find("periodType");
    if (period == goal.end() || !period->is_string() ||
        !period_types.count(period->get<std::string>()))
        return "The goal period must be daily, workday, weekend, weekly or monthly.";
    auto target = goal.find("targetMinutes");
    if (target == goal.end() || !target->is_number_integer() || target->get<int64_t>() < 0 ||
        target->get<int64_t>() > 31 * 1440)
        return "The goal target must be a whole number of minutes.";
    auto schedule = goal.find("customSchedule");
    std::string p = period->get<std::string>();
    bool needs_schedule = p == "weekly" || p == "monthly";
    // A missing or null schedule is accepted for the daily, workday and weekend periods.
    if (schedule == goal.end() || schedule->is_null()) {
        if (needs_schedule)
            return "A weekly or monthly goal needs a schedule.";
        return std::nullopt;
    }
    if (!schedule->is_object())
        return "The goal schedule must be an object or null.";
    auto stype = schedule->find("type");
    if (stype == schedule->end() || !stype->is_string() ||
        (stype->get<std::string>() != "weekly" && stype->get<std::string>() != "monthly"))
        return "The schedule type must be weekly or monthly.";
    // Daily, workday and weekend goals may carry a schedule of either type. Only weekly and
    // monthly periods must match theirs.
    if (needs_schedule && stype->get<std::string>() != p)
        return "The schedule type must match the goal period.";
    auto days = schedule->find("schedule");
    if (days == schedule->end() || !days->is_object())
        return "The schedule must map days to minutes.";
    static const std::set<std::string> weekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                   "friday", "saturday", "sunday"};
    // An empty schedule object passes, because the loop then has nothing to refuse.
    for (auto it = days->begin(); it != days->end(); ++it) {
        const std::string& key = it.key();
        bool key_ok;
        if (stype->get<std::string>() == "weekly") {
            key_ok = weekdays.count(key) > 0;
        } else {
            key_ok = key == "last";
            // The two-character limit keeps std::stoi from overflowing. The round trip through
            // to_string refuses leading zeros. "7" passes, "07" becomes 7, then "7" ≠ "07" and it
            // fails, and "0" or "32" fail the range check.
            if (!key_ok && !key.empty() && key.size() <= 2 &&
                key.find_first_not_of("0123456789") == std::string::npos) {
                int day = std::stoi(key);
                key_ok = day >= 1 && day <= 31 && std::to_string(day) == key;
            }
        }
        if (!key_ok)
            return "The schedule names a day that does not exist: " + key + ".";
        // Each day may hold at most 1440 minutes, one full day.
        if (!it.value().is_number_integer() || it.value().get<int64_t>() < 0 ||
            it.value().get<int64_t>() > 1440)
            return "Each day of the schedule needs 0 to 1440 minutes.";
    }
    return std::nullopt;
}

namespace {

// Inclusive bounds for one integer setting, matched by its name.
struct Range {
    const char* name;
    int min;
    int max;
};
// Both ends of each range are allowed. The sessions entry is a count but is checked the same way
// as the minute values.
constexpr std::array<Range, 6> kMinuteSettings = {{
    {"pomodoro_focus_duration", 1, 120},
    {"pomodoro_short_break_duration", 1, 60},
    {"pomodoro_long_break_duration", 1, 120},
    {"pomodoro_sessions_before_long_break", 1, 10},
    {"pomodoro_extra_focus_minutes", 1, 60},
    {"pomodoro_extra_break_minutes", 1, 60},
}};
// use_areas is also checked as a boolean, but it is kept out of this set, so is_pomodoro_setting
// answers false for it.
const std::set<std::string> kBoolSettings = {"pomodoro_enabled", "pomodoro_nudge_dismissed",
                                             "pomodoro_auto_switch_mode",
                                             "pomodoro_prompt_activity_switch"};
const std::set<std::string> kSoundSettings = {
    "pomodoro_sound_focus_end", "pomodoro_sound_break_end", "pomodoro_sound_extra_time"};
// The only values a sound setting accepts besides null.
const std::set<std::string> kSounds = {"beep",         "achievement", "cheerful",   "chime",
                                       "gentle-alarm", "relax",       "soft-bells", "sorted",
                                       "successful",   "tiny-bell"};

} // namespace

// Uses set lookups for the boolean and sound names, then a linear scan over the six range entries.
bool is_pomodoro_setting(const std::string& name) {
    if (kBoolSettings.count(name) || kSoundSettings.count(name))
        return true;
    for (const auto& r : kMinuteSettings)
        if (name == r.name)
            return true;
    return false;
}

// Boolean settings refuse null. Range and sound settings take null to clear the value. A name
// found in none of the tables raises no objection here.
std::optional<std::string> profile_member_problem(const std::string& name,
                                                  const nlohmann::json& value) {
    if (kBoolSettings.count(name) || name == "use_areas") {
        if (!value.is_boolean())
            return "Must be true or false.";
        return std::nullopt;
    }
    for (const auto& r : kMinuteSettings) {
        if (name != r.name)
            continue;
        if (value.is_null())
            return std::nullopt; // back to the default
        // A value of 0 or 121 for the focus duration gives "Must be a whole number from 1 to
        // 120.". A JSON float such as 45.0 is not an integer, so it is refused.
        if (!value.is_number_integer() || value.get<int64_t>() < r.min ||
            value.get<int64_t>() > r.max)
            return "Must be a whole number from " + std::to_string(r.min) + " to " +
                   std::to_string(r.max) + ".";
        return std::nullopt;
    }
    if (kSoundSettings.count(name)) {
        if (value.is_null())
            return std::nullopt;
        if (!value.is_string() || !kSounds.count(value.get<std::string>()))
            return "Choose one of the available sounds.";
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace validation
