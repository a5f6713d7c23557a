#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Pure rules for what users may store. Each returns the sentence that explains a refusal.
namespace validation {

constexpr size_t kMinPasswordLength = 8;
constexpr size_t kMaxPasswordLength = 256;
constexpr size_t kMaxNameLength = 200;

// The sign-up screen's rule: something@something.something, without blanks or a second "@".
bool is_valid_email(const std::string& email);
std::string normalize_email(const std::string& email);

std::optional<std::string> password_problem(const std::string& password);

// Names must not be blank; the stored name is trimmed.
std::string trim(const std::string& s);

// "#rrggbb" in either case → lower case; anything else → nullopt.
std::optional<std::string> normalize_color(const std::string& text);

std::optional<std::string> goal_problem(const nlohmann::json& goal);

// One member of a profile PATCH; nullopt when the value is acceptable.
std::optional<std::string> profile_member_problem(const std::string& name,
                                                  const nlohmann::json& value);
bool is_pomodoro_setting(const std::string& name);

} // namespace validation
