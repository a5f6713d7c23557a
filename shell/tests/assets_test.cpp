/*
 * Tests asset lookup over a small in-memory table of Brotli-compressed files. It checks how
 * request paths resolve to keys through the fallbacks, and which bytes and content type
 * serve_asset returns. It checks that hostile and random paths only resolve to keys the table
 * holds, and that an empty table or corrupt data serves nothing. It also checks how
 * percent-decoding treats invalid UTF-8 and which content type each file extension gets.
 */
#include "core/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace plenta {
namespace {

std::string compress(const std::string& data) {
    // The buffer gets the encoder's bound plus some slack; size goes in as the capacity and comes
    // back as the bytes written, which the resize then keeps.
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const uint8_t*>(data.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A small table shaped like the real one: pages, a nested page, a style sheet.
class Fixture {
  public:
    explicit Fixture(std::map<std::string, std::string> files) {
        // The first loop fills m_storage completely before any entry is made, so entries that
        // point into its strings are not left dangling by a later reallocation.
        for (auto& [path, content] : files)
            m_storage.emplace_back(path, compress(content));
        for (auto& [path, packed] : m_storage)
            m_entries.push_back({path, packed});
    }
    AssetTable table() const { return AssetTable(m_entries); }

  private:
    std::vector<std::pair<std::string, std::string>> m_storage;
    std::vector<AssetEntry> m_entries;
};

// The Fixture is a function-local static, built on first use and kept for the rest of the run, so
// every table taken from it sees the same entries.
const Fixture& site() {
    static Fixture fixture({
        {"/assets/app.css", "body{color:red}"},
        {"/assets/app.js", "console.log(1)"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/favicon.ico", std::string("\0\0\1\0", 4)},
        {"/index.html", "<p>start</p>"},
        {"/settings.html", "<p>settings</p>"},
        {"/settings/general.html", "<p>general</p>"},
        {"/track.html", "<p>track</p>"},
    });
    return fixture;
}

TEST(AssetLookup, RequestPathsResolveThroughTheFallbacks) {
    struct Case {
        const char* request;
        const char* key;
    };
    // Traces: "/track/" loses the slash and gains .html, and "/docs" falls through to
    // /docs/index.html. %2F and %2f decode to a slash before lookup. "//track" and unknown routes
    // end at the start page /index.html.
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/track", "/track.html"},
        {"/track/", "/track.html"},
        {"/settings/", "/settings.html"},
        {"/settings/general", "/settings/general.html"},
        {"/settings%2Fgeneral", "/settings/general.html"},
        {"/settings%2fgeneral", "/settings/general.html"},
        {"/docs", "/docs/index.html"},
        {"/assets/app.css", "/assets/app.css"},
        {"/no/such/route", "/index.html"},
        {"/track.html/", "/track.html"},
        {"//track", "/index.html"},
    };
    auto table = site().table();
    for (const auto& c : cases)
        EXPECT_EQ(resolve_asset_key(table, c.request), c.key) << "request " << c.request;
}

TEST(AssetLookup, ServesExactBytesWithTheContentTypeOfTheKind) {
    auto table = site().table();
    auto css = serve_asset(table, "/assets/app.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->content_type, "text/css");
    EXPECT_EQ(css->bytes, "body{color:red}");
    auto ico = serve_asset(table, "/favicon.ico");
    ASSERT_TRUE(ico);
    EXPECT_EQ(ico->bytes, std::string("\0\0\1\0", 4));
    auto route = serve_asset(table, "/settings/general");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->content_type, "text/html");
    EXPECT_EQ(route->bytes, "<p>general</p>");
}

// Traversal, encoded dots, NUL bytes, malformed percent escapes, invalid UTF-8 and very long paths
// must all resolve to the start page.
TEST(AssetLookup, HostileRequestPathsFallBackToTheStartPage) {
    auto table = site().table();
    const std::string hostile[] = {
        "/../../etc/passwd",
        "/settings/../../../etc/passwd",
        "/%2e%2e/%2e%2e/etc/passwd",
        "/track%00.html",
        "/index.html%00",
        "/%ff%fe%fd",
        "/\xC3\x28",
        "/%",
        "/%4",
        "/%zz",
        "/" + std::string(100000, 'a'),
        "/" + std::string(5000, '/'),
    };
    for (const auto& path : hostile)
        EXPECT_EQ(resolve_asset_key(table, path), "/index.html") << path.substr(0, 40);
}

TEST(AssetLookup, RandomRequestPathsNeverEscapeTheTable) {
    auto table = site().table();
    // A fixed seed keeps the 20000 paths, each 0 to 39 characters drawn from the alphabet, the
    // same on every run, so a failure can be reproduced.
    std::mt19937 random(1234);
    const std::string alphabet = "/.%0123456789abcdefABCDEF\0\xff\xc3\x80?#settingsgeneral";
    for (int round = 0; round < 20000; ++round) {
        std::string path;
        int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            path += alphabet[random() % alphabet.size()];
        auto key = resolve_asset_key(table, path);
        ASSERT_TRUE(key);
        // Resolution must always give some key, and that key must be one the table holds.
        EXPECT_TRUE(table.contains(*key));
    }
}

TEST(AssetLookup, EmptyTableServesNothing) {
    AssetTable empty({});
    // With no entries there is not even a start page to fall back to, so both calls give nothing.
    EXPECT_FALSE(resolve_asset_key(empty, "/"));
    EXPECT_FALSE(serve_asset(empty, "/index.html"));
}

TEST(AssetLookup, PercentDecodingReplacesInvalidUtf8) {
    // The leading slash is dropped and valid UTF-8 passes through. Each invalid byte or cut-off
    // sequence becomes the replacement character EF BF BD, and an encoded NUL stays as a byte.
    EXPECT_EQ(normalize_request_path("/caf%C3%A9"), "caf\xC3\xA9");
    EXPECT_EQ(normalize_request_path("/a%FFb"), "a\xEF\xBF\xBD"
                                                "b");
    EXPECT_EQ(normalize_request_path("/%E2%82"), "\xEF\xBF\xBD");
    EXPECT_EQ(normalize_request_path("/%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(normalize_request_path("/%C0%AF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(normalize_request_path("/a%00b"), std::string("a\0b", 3));
}

TEST(AssetLookup, CorruptCompressedDataIsNotServed) {
    const std::string garbage = "\x12\x34not brotli";
    AssetEntry entry{"/index.html", garbage};
    AssetTable table(std::span<const AssetEntry>(&entry, 1));
    // lookup gives nothing when the stored bytes do not decompress.
    EXPECT_FALSE(table.lookup("/index.html"));
}

TEST(ContentTypes, EachKindHasItsType) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/app-1a2b.js", "text/javascript"},
        {"/assets/app.css", "text/css"},
        {"/track.txt", "text/plain"},
        {"/manifest.json", "application/json"},
        {"/icons/play.svg", "image/svg+xml"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/icon-128.png", "image/png"},
        {"/fonts/geist.woff2", "application/font-woff"},
        {"/sounds/bell.mp3", "audio/mpeg"},
        {"/data.bin", "application/octet-stream"},
        {"/noextension", "application/octet-stream"},
    };
    // Unknown extensions and names without an extension fall back to application/octet-stream.
    for (const auto& [path, type] : cases)
        EXPECT_EQ(content_type_for(path), type) << path;
}

} // namespace
} // namespace plenta
