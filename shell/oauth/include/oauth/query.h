#pragma once

#include "oauth/result.h"

#include <string>
#include <string_view>

namespace plenta::oauth {

// Finds the query parameter `name` in the request line (the first line) of a raw HTTP request
// and returns its decoded value. Fails with "Empty request", "No path" or
// "Parameter '<name>' not found".
Result<std::string> extract_query_param(std::string_view request, std::string_view name);

// Decodes a query value: "+" is a space and "%XX" is the character U+00XX (one character per
// byte, so an escaped UTF-8 sequence is not reassembled). An escape that does not read as a
// number is dropped together with the characters it took.
std::string url_decode(std::string_view text);

// The request bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

} // namespace plenta::oauth
