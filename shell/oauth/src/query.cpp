/*
 * Parses the callback's request line: it splits the first line on Unicode white space, takes the
 * second piece as the target, scans the query after the first '?' for name=value pairs and
 * URL-decodes the match. The helpers walk UTF-8 one character at a time, so splits and escapes
 * never cut a multi-byte character, and to_utf8_lossy makes raw request bytes valid UTF-8 before
 * any of this runs.
 */
#include "oauth/query.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace plenta::oauth {
namespace {

// Length of the character starting at `pos`, judged by its lead byte. The text is valid UTF-8
// when it comes from the listener; for anything else a stray byte counts as one character.
std::size_t char_length(std::string_view text, std::size_t pos) {
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC0 && lead < 0xE0)
        length = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
        length = 3;
    else if (lead >= 0xF0 && lead < 0xF8)
        length = 4;
    // Clamped to the bytes left, so a sequence cut short at the end never reads past the text.
    return std::min(length, text.size() - pos);
}

char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
    case 2:
        return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) |
               (byte(2) & 0x3F);
    case 4:
        return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
               (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    default:
        // One-byte characters and stray bytes count as their own value.
        return byte(0);
    }
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Runs of white space of any length separate pieces and no empty piece is kept: "GET  /?a=1
// HTTP/1.1" gives three pieces.
std::vector<std::string_view> split_white_space(std::string_view line) {
    constexpr auto kNone = std::string_view::npos;
    std::vector<std::string_view> pieces;
    std::size_t piece_start = kNone;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t length = char_length(line, pos);
        bool space = is_white_space(code_point_at(line, pos, length));
        if (space && piece_start != kNone) {
            pieces.push_back(line.substr(piece_start, pos - piece_start));
            piece_start = kNone;
        } else if (!space && piece_start == kNone) {
            piece_start = pos;
        }
        pos += length;
    }
    if (piece_start != kNone)
        pieces.push_back(line.substr(piece_start));
    return pieces;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an escape's characters as an unsigned 8-bit number in base 16, one leading "+" allowed.
std::optional<std::uint8_t> read_escape(std::string_view digits) {
    // With the plus, "%+7" reads as 7 and decodes to U+0007.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        int digit = hex_digit(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + unsigned(digit);
    }
    if (value > 0xFF)
        return std::nullopt;
    return std::uint8_t(value);
}

// Encodes up to four bytes; url_decode passes at most 0xFF, so a value such as 0xC3 becomes the
// two bytes C3 83.
void append_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

Failure not_found(std::string_view name) {
    return Failure{"Parameter '" + std::string(name) + "' not found"};
}

} // namespace

Result<std::string> extract_query_param(std::string_view request, std::string_view name) {
    if (request.empty())
        return Failure{"Empty request"};
    std::string_view line = request;
    // Only the first line counts; without a newline the whole request is the line, and a trailing
    // CR is dropped.
    if (auto newline = request.find('\n'); newline != std::string_view::npos) {
        line = request.substr(0, newline);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
    }

    auto pieces = split_white_space(line);
    // "GET" alone gives one piece and so "No path".
    if (pieces.size() < 2)
        return Failure{"No path"};
    std::string_view target = pieces[1];

    auto question = target.find('?');
    if (question == std::string_view::npos)
        return not_found(name);
    std::string_view query = target.substr(question + 1);
    // A second '?' ends the query, so "/?a=1?b=2" only sees a=1.
    if (auto next = query.find('?'); next != std::string_view::npos)
        query = query.substr(0, next);

    while (true) {
        auto amp = query.find('&');
        std::string_view piece = query.substr(0, amp);
        // Names match exactly and case-sensitively, the first match wins, and a piece without '='
        // is skipped: "?a&a=2" yields "2".
        if (auto eq = piece.find('='); eq != std::string_view::npos && piece.substr(0, eq) == name)
            return url_decode(piece.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return not_found(name);
}

std::string url_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '+') {
            out += ' ';
            ++pos;
        } else if (c == '%') {
            // Takes up to two characters after '%', not bytes, so a multi-byte character there is
            // taken whole and the escape fails rather than splitting it.
            std::size_t start = ++pos;
            for (int taken = 0; taken < 2 && pos < text.size(); ++taken)
                pos += char_length(text, pos);
            // When read_escape fails, as for "%zz" or a '%' at the end, the taken characters are
            // dropped along with the '%'.
            if (auto byte = read_escape(text.substr(start, pos - start)))
                append_code_point(out, *byte);
        } else {
            // Other characters are copied whole, one UTF-8 sequence at a time.
            std::size_t length = char_length(text, pos);
            out.append(text.substr(pos, length));
            pos += length;
        }
    }
    return out;
}

std::string to_utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    while (pos < bytes.size()) {
        unsigned char lead = at(pos);
        if (lead < 0x80) {
            out += char(lead);
            ++pos;
            continue;
        }
        // Expected length and the allowed range of the second byte, which rules out overlong
        // forms, surrogates and code points above U+10FFFF.
        std::size_t length = 0;
        // E0 needs a second byte of A0 or more, ED at most 9F, F0 at least 90 and F4 at most 8F;
        // every other second byte and all later bytes must lie in 80..BF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        }
        // C0, C1, F5 to FF and lone continuation bytes each become one replacement and skip one
        // byte.
        if (length == 0) {
            out += kReplacement;
            ++pos;
            continue;
        }
        // A sequence cut short is replaced as a whole and decoding resumes at the byte that
        // broke it.
        std::size_t valid = 1;
        // E2 82 followed by 'A' stops at 'A' with valid at 2, emits one U+FFFD and resumes at 'A'.
        while (valid < length && pos + valid < bytes.size()) {
            unsigned char next = at(pos + valid);
            unsigned char lo = valid == 1 ? low : 0x80;
            unsigned char hi = valid == 1 ? high : 0xBF;
            if (next < lo || next > hi)
                break;
            ++valid;
        }
        if (valid == length)
            out.append(bytes.substr(pos, length));
        else
            out += kReplacement;
        pos += valid;
    }
    return out;
}

} // namespace plenta::oauth
