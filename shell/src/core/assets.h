#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plenta {

// One compressed file of the built interface, keyed by its absolute path ("/index.html").
struct AssetEntry {
    std::string_view path;
    std::string_view brotli;
};

// The compiled-in table, sorted by path (the generator guarantees it).
std::span<const AssetEntry> embedded_assets();

class AssetTable {
  public:
    explicit AssetTable(std::span<const AssetEntry> entries) : m_entries(entries) {}

    // Decompressed bytes of the entry with this exact path, or nothing.
    std::optional<std::string> lookup(std::string_view path) const;
    bool contains(std::string_view path) const { return find(path) != nullptr; }
    std::size_t size() const { return m_entries.size(); }

  private:
    const AssetEntry* find(std::string_view path) const;
    std::span<const AssetEntry> m_entries;
};

struct ServedAsset {
    std::string key; // table key, e.g. "/settings/general.html"
    std::string content_type;
    std::string bytes;
};

// Turns the path part of a request URL into the relative name to look up: one trailing
// "/" removed, percent-decoded as UTF-8 (invalid sequences become U+FFFD), one leading "/"
// removed, "index.html" when empty.
std::string normalize_request_path(std::string_view url_path);

// The table key that answers a request path, after the fallbacks (path, path.html,
// path/index.html, index.html), or nothing when not even index.html is in the table.
std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view url_path);

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view url_path);

std::string content_type_for(std::string_view path);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

std::optional<std::string> brotli_decompress(std::string_view compressed);

} // namespace plenta
