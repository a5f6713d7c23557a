#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jwt {

using Secret = std::array<unsigned char, 32>;

std::string base64url_encode(const std::string& bytes);
std::optional<std::string> base64url_decode(const std::string& text);

// HS256 only: the header is fixed, so a token naming any other algorithm never verifies.
std::string sign(const nlohmann::json& payload, const Secret& secret);

// The payload when the signature matches and `exp` (seconds) is later than now_seconds.
std::optional<nlohmann::json> verify(const std::string& token, const Secret& secret,
                                     long long now_seconds);

} // namespace jwt
