#pragma once

#include "timeutil.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Calendar periods and goal targets: pure functions of dates.
namespace periods {

using timeutil::LocalDate;

struct Period {
    LocalDate first;
    LocalDate last; // included
};

int days_in_month(int year, int month);
// 0 = Sunday .. 6 = Saturday
int weekday(const LocalDate& d);
// "day", "week", "month", "quarter" or "year" containing `anchor`.
std::optional<Period> containing(const std::string& type, const LocalDate& anchor,
                                 int week_start_day);
// The period `steps` periods before the one containing `anchor` (day, week or month).
Period step_back(const std::string& type, const LocalDate& anchor, int week_start_day, int steps);
std::string label(const std::string& type, const Period& p);

// Minutes the goal asks for on that day, or nullopt when it does not apply.
std::optional<int> goal_target(const nlohmann::json& goal, const LocalDate& day);
// Sum of the daily targets over the period; nullopt when no day of it has one.
std::optional<int> goal_for_period(const nlohmann::json& goal, const Period& p);

} // namespace periods
