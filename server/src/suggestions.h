#pragma once

#include "storage.h"

#include <set>
#include <string>
#include <vector>

// Which activities the user most likely wants next. Pure functions over the user's recent
// entries, so the ranking is testable without a server.
namespace suggestions {

constexpr Millis kHistoryWindowMs = 60LL * 24 * 3600 * 1000;

// `entries` are the user's entries newest first; `allowed` the live, trackable activities.
std::vector<Id> recent(const std::vector<Entry>& entries, const std::set<Id>& allowed,
                       size_t limit = 20);
std::vector<Id> next_after(const std::vector<Entry>& entries, Id after, const std::set<Id>& allowed,
                           Millis now, size_t limit = 10);
std::vector<Id> around_now(const std::vector<Entry>& entries, const std::string& zone, Millis now,
                           const std::set<Id>& allowed, size_t limit = 10);

} // namespace suggestions
