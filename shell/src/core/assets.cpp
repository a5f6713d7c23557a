/*
 * Turns the path of a request URL into a file from the compiled-in interface and returns its
 * decompressed bytes and content type. A path is first normalized: one trailing slash is dropped,
 * it is percent-decoded and made valid UTF-8, one leading slash is dropped, and "index.html" is
 * used when nothing is left. resolve_asset_key then tries the path, the path plus ".html", and the
 * path plus "/index.html" against AssetTable. If none is found it falls back to "/index.html".
 * AssetTable looks entries up by binary search, so its entries must be sorted by path. Each lookup
 * decompresses the Brotli data afresh.
 */
#include "assets.h"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <cstdint>

namespace plenta {

namespace {

// A decoded path longer than this cannot be in the table; skip the lookups.
constexpr std::size_t kMaxAssetPath = 4096;

// Returns the digit's value from 0 to 15, or -1 for any other character, so the caller can tell a
// real escape from a stray "%".
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "+" is left as it is. An escape turns into the raw byte, and the result may be invalid UTF-8
// until sanitize_utf8 runs on it.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size()) {
            int hi = hex_value(in[i + 1]);
            int lo = hex_value(in[i + 2]);
            // If either character is not a hex digit, the "%" is copied as it is and the two
            // characters after it are read on later passes. For example "%zz" stays "%zz".
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(in[i]);
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

} // namespace

// lower_bound returns the first entry whose path is not less than `path`, so the result is right
// only while m_entries is sorted in ascending string_view order. The equality check turns a near
// miss into nullptr.
const AssetEntry* AssetTable::find(std::string_view path) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), path,
                               [](const AssetEntry& e, std::string_view p) { return e.path < p; });
    if (it == m_entries.end() || it->path != path)
        return nullptr;
    return &*it;
}

// Returns nothing both for a missing path and for data that fails to decompress. Nothing is
// cached, so each call decompresses again.
std::optional<std::string> AssetTable::lookup(std::string_view path) const {
    const AssetEntry* entry = find(path);
    if (!entry)
        return std::nullopt;
    return brotli_decompress(entry->brotli);
}

// Output has the input's size reserved, since valid input is copied through byte for byte.
std::string sanitize_utf8(std::string_view s) {
    // Replaces each maximal invalid subpart with one U+FFFD, as browsers do.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto lead = static_cast<unsigned char>(s[i]);
        if (lead < 0x80) {
            out.push_back(s[i++]);
            continue;
        }
        std::size_t length = 0;
        // The tighter second-byte ranges reject overlong forms, surrogates and values above
        // U+10FFFF. For example, "\xED\xA0\x80" fails on its second byte, because after 0xED the
        // limit is 0x9F.
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0, C1 and F5 to FF are left with length 0, because no valid sequence starts with them.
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
        // A byte that cannot lead a sequence, including a stray continuation byte, becomes one
        // replacement, and only that byte is used up.
        if (length == 0) {
            out.append(kReplacement);
            ++i;
            continue;
        }
        std::size_t k = 1;
        // The check stops at the first byte out of range or at the end of input, so k counts the
        // valid prefix, lead byte included.
        for (; k < length && i + k < s.size(); ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            bool in_range = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!in_range)
                break;
        }
        // Only a complete sequence is copied through. A broken or truncated one becomes a single
        // replacement however many bytes it had.
        if (k == length) {
            out.append(s.substr(i, length));
        } else {
            out.append(kReplacement);
        }
        // Only the valid prefix is skipped, so the byte that broke the sequence is read again as a
        // new lead. With "\xE2\x82z", one replacement covers two bytes and then "z" is copied.
        i += k;
    }
    return out;
}

// Both slashes are removed before the path is decoded, and only one of each. For example,
// "/settings/" gives "settings", "/" gives "index.html", and "%2F" at the end decodes to a kept
// "/".
std::string normalize_request_path(std::string_view url_path) {
    if (!url_path.empty() && url_path.back() == '/')
        url_path.remove_suffix(1);
    // The result is made valid UTF-8 so it can be compared with table keys and used in error text.
    std::string path = sanitize_utf8(percent_decode(url_path));
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";
    return path;
}

// Candidates are tried in order and the first one present wins. For "/settings", the tries are
// "/settings", "/settings.html" and "/settings/index.html".
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view url_path) {
    std::string path = normalize_request_path(url_path);
    // A path too long to be a key skips straight to the "/index.html" fallback, not to a failure.
    if (path.size() <= kMaxAssetPath) {
        const std::array<std::string, 3> candidates = {"/" + path, "/" + path + ".html",
                                                       "/" + path + "/index.html"};
        for (const auto& key : candidates) {
            if (table.contains(key))
                return key;
        }
    }
    // Any unmatched path is answered with the root page, as long as the table has one.
    if (table.contains("/index.html"))
        return std::string("/index.html");
    return std::nullopt;
}

// Fails if no key is found or if the chosen entry does not decompress; there is no second
// fallback.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view url_path) {
    auto key = resolve_asset_key(table, url_path);
    if (!key)
        return std::nullopt;
    auto bytes = table.lookup(*key);
    if (!bytes)
        return std::nullopt;
    return ServedAsset{*key, content_type_for(*key), std::move(*bytes)};
}

// The suffix match is case-sensitive and the first match wins. For example, "/a.html" gives
// "text/html", and "/a.HTML" or a name with no known suffix gives "application/octet-stream".
std::string content_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".txt", "text/plain"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".png", "image/png"},
        {".woff2", "application/font-woff"},
        {".mp3", "audio/mpeg"},
    };
    for (const auto& [ext, type] : kTypes) {
        if (ends_with(path, ext))
            return std::string(type);
    }
    return "application/octet-stream";
}

// Decompresses in one pass. All the input is offered at once, and output is drained through a 64
// KiB buffer for as long as the decoder asks for more output space.
std::optional<std::string> brotli_decompress(std::string_view compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::nullopt;
    std::string out;
    std::size_t avail_in = compressed.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t avail_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                               nullptr);
        // Each round appends only what the decoder wrote, which is the buffer size minus the space
        // it left unused.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    }
    // The decoder is freed on every path before the result is checked. If the stream ends early,
    // the result is "needs more input" and the call returns nothing.
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return out;
}

} // namespace plenta
