// libFuzzer target for the parsing of the browser's request on the loopback listener.
// Input: the first byte picks the parameter name, the rest is the raw request.

#include "oauth/query.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace plenta::oauth;

namespace {

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Strict UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool is_utf8(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
        unsigned char lead = b(0);
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0x80) {
            ++pos;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (pos + length > text.size())
            return false;
        if (b(1) < low || b(1) > high)
            return false;
        for (std::size_t i = 2; i < length; ++i)
            if (b(i) < 0x80 || b(i) > 0xBF)
                return false;
        pos += length;
    }
    return true;
}

// Each byte as the character U+00XX, in UTF-8: what an escaped byte decodes to.
std::string as_latin1(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Escapes every byte, varying the letter case and the optional "+" sign the decoder accepts.
std::string escape_all(std::string_view bytes) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        const char* digits = (c & 1) ? kUpper : kLower;
        out += '%';
        if (c < 16 && (c & 2)) {
            out += '+';
            out += digits[c];
        } else {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static constexpr std::string_view kNames[] = {"code", "error", "error_description", "state"};
    std::string_view name = kNames[data[0] % 4];
    std::string_view raw(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Bytes straight off the socket, never converted, must not upset either function.
    (void)extract_query_param(raw, name);
    (void)url_decode(raw);

    std::string request = to_utf8_lossy(raw);
    require(is_utf8(request));
    if (is_utf8(raw))
        require(request == raw);

    auto value = extract_query_param(request, name);
    if (value) {
        require(is_utf8(*value));
        require(value->size() <= 2 * request.size());
    } else {
        require(value.error() == "Empty request" || value.error() == "No path" ||
                value.error() == "Parameter '" + std::string(name) + "' not found");
        require(value.error() != "Empty request" || request.empty());
    }

    std::string decoded = url_decode(request);
    require(is_utf8(decoded));
    if (request.find_first_of("%+") == std::string::npos)
        require(decoded == request);

    // Any bytes survive escaping and decoding, also as a query value behind other parameters.
    std::string escaped = escape_all(raw);
    require(url_decode(escaped) == as_latin1(raw));
    auto found = extract_query_param("GET /cb?x=1&" + std::string(name) + "=" + escaped + "&" +
                                         std::string(name) + "=later HTTP/1.1\r\n",
                                     name);
    require(found.ok() && *found == as_latin1(raw));
    return 0;
}
