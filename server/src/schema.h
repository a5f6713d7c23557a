#pragma once

#include <string>
#include <vector>

namespace schema {

// migrations()[i] brings the database from version i to version i + 1. Released steps are
// never edited; a change to the schema is a new step at the end.
const std::vector<std::string>& migrations();

} // namespace schema
