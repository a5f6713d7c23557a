#pragma once

#include "http.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Reading request bodies: every wrong shape becomes a 400 with a sentence the user can read.
namespace input {

using json = nlohmann::json;

// An empty body counts as {}.
json object_body(const Request& request);

// Field → list of sentences, raised together.
class FieldErrors {
  public:
    void add(const std::string& field, const std::string& sentence);
    bool empty() const { return m_errors.empty(); }
    void raise_if_any(int status = 400) const;

  private:
    json m_errors = json::object();
};

bool has(const json& o, const char* name);

std::string required_string(const json& o, const char* name, size_t max_length = 1000);
// Absent or null → nullopt.
std::optional<std::string> optional_string(const json& o, const char* name,
                                           size_t max_length = 1000);
int64_t required_id(const json& o, const char* name);
// Absent or null → nullopt.
std::optional<int64_t> optional_id(const json& o, const char* name);
int64_t required_int(const json& o, const char* name, int64_t min, int64_t max);
bool required_bool(const json& o, const char* name);
std::optional<int64_t> query_id(const Request& r, const char* name);

} // namespace input
