#pragma once

#include "storage.h"

#include <nlohmann/json.hpp>

// The JSON forms of the stored records, as the interface reads them.
namespace records {

using json = nlohmann::json;

json user(const User& u);
json area(const Area& a);
json tracked_time(int64_t seconds);
json activity(const Activity& a, int64_t today_seconds);
// `day_start`: the start of the day the entry is shown for; an entry that began earlier
// carries it as today_start_time.
json entry(const Entry& e, std::optional<Millis> day_start = std::nullopt);
json tile(const Tile& t);
json optional_text(const std::optional<std::string>& s);

} // namespace records
