/*
 * Turns request bodies and query parameters into checked values, throwing an ApiError whose status
 * and body Router::dispatch sends back to the client. object_body yields the JSON object that the
 * field readers then take apart. FieldErrors gathers sentences for several fields so they can be
 * raised as one error.
 */
#include "input.h"

namespace input {

json object_body(const Request& request) {
    // The size is checked first, so an oversized body is never parsed.
    if (request.body.size() > http::kMaxBodyBytes)
        throw ApiError::detail(413, "The request body is too large.");
    if (request.body.find_first_not_of(" \t\r\n") == std::string::npos)
        return json::object();
    // Parsing without exceptions returns a discarded value on bad input instead of throwing.
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded())
        throw ApiError::detail(400, "The request body is not valid JSON.");
    if (!body.is_object())
        throw ApiError::detail(400, "The request body must be a JSON object.");
    return body;
}

void FieldErrors::add(const std::string& field, const std::string& sentence) {
    // The first sentence for a field turns its null entry into an array, so the error body reads
    // {"name": ["sentence", ...]}.
    m_errors[field].push_back(sentence);
}

void FieldErrors::raise_if_any(int status) const {
    if (!m_errors.empty())
        throw ApiError(status, m_errors);
}

bool has(const json& o, const char* name) {
    return o.contains(name);
}

std::optional<std::string> optional_string(const json& o, const char* name, size_t max_length) {
    auto it = o.find(name);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw ApiError::field(name, "Must be a text.");
    auto value = it->get<std::string>();
    // This counts bytes, not characters: with max_length 3, "héé" is 5 bytes and is refused.
    if (value.size() > max_length)
        throw ApiError::field(name, "Must be at most " + std::to_string(max_length) +
                                        " characters long.");
    return value;
}

std::string required_string(const json& o, const char* name, size_t max_length) {
    auto value = optional_string(o, name, max_length);
    if (!value)
        throw ApiError::field(name, "This field is required.");
    return *value;
}

std::optional<int64_t> optional_id(const json& o, const char* name) {
    auto it = o.find(name);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    // Floating numbers such as 3.0 are not integers and are refused, as are 0 and negatives.
    if (!it->is_number_integer() || it->get<int64_t>() <= 0)
        throw ApiError::field(name, "Must be the id of a record.");
    return it->get<int64_t>();
}

int64_t required_id(const json& o, const char* name) {
    auto value = optional_id(o, name);
    if (!value)
        throw ApiError::field(name, "This field is required.");
    return *value;
}

int64_t required_int(const json& o, const char* name, int64_t min, int64_t max) {
    auto it = o.find(name);
    if (it == o.end() || it->is_null())
        throw ApiError::field(name, "This field is required.");
    if (!it->is_number_integer())
        throw ApiError::field(name, "Must be a whole number.");
    auto v = it->get<int64_t>();
    if (v < min || v > max)
        throw ApiError::field(name, "Must be between " + std::to_string(min) + " and " +
                                        std::to_string(max) + ".");
    return v;
}

bool required_bool(const json& o, const char* name) {
    auto it = o.find(name);
    // Absence and a wrong type get the same sentence.
    if (it == o.end() || !it->is_boolean())
        throw ApiError::field(name, "Must be true or false.");
    return it->get<bool>();
}

std::optional<int64_t> query_id(const Request& r, const char* name) {
    auto it = r.query.find(name);
    if (it == r.query.end())
        return std::nullopt;
    const auto& text = it->second;
    // The 15-digit cap keeps stoll from overflowing; "0" passes the digit check but fails the sign
    // check.
    if (text.empty() || text.size() > 15 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoll(text) <= 0)
        throw ApiError::detail(400, std::string("The parameter ") + name +
                                        " must be the id of a record.");
    return std::stoll(text);
}

} // namespace input
