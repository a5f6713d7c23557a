/*
 * Serves the web client's files from a directory. serve_static rejects paths that try to climb
 * out, maps a directory to its index.html and an extensionless path to a .html file, and then
 * requires the result to resolve to a regular file under the real root. send_file reads that file
 * whole into the response, with a content type taken from its extension and a cache policy taken
 * from its location. A request that accepts HTML but matches no file gets index.html, so
 * client-side routes still load.
 */
#include "app.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <libsoup/soup.h>
#include <map>
#include <sstream>

namespace {

const char* content_type_for(const std::string& path) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".mp3", "audio/mpeg"},
        {".txt", "text/plain; charset=utf-8"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
    };
    // Only a dot after the last slash counts as an extension, so "a.b/c" is served as
    // octet-stream. The lookup is case-sensitive, so ".PNG" also falls through to octet-stream.
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        auto it = types.find(path.substr(dot));
        if (it != types.end())
            return it->second;
    }
    return "application/octet-stream";
}

// The real path of `relative` inside `root`, or empty when it does not exist as a regular file
// or resolves (through "..", symbolic links or anything else) to a place outside the root.
std::string resolve_inside(const std::string& root, const std::string& relative) {
    char root_real[PATH_MAX];
    if (!realpath(root.c_str(), root_real))
        return "";
    // realpath resolves "..", "." and symbolic links, and the root is resolved the same way, so a
    // root reached through a symbolic link still compares correctly.
    std::string candidate = std::string(root_real) + "/" + relative;
    char real[PATH_MAX];
    if (!realpath(candidate.c_str(), real))
        return "";
    std::string r = real;
    std::string prefix = std::string(root_real) + "/";
    // The trailing slash in the prefix stops a sibling such as "/srv/web2" from passing as inside
    // "/srv/web".
    if (r.rfind(prefix, 0) != 0)
        return "";
    if (!g_file_test(real, G_FILE_TEST_IS_REGULAR))
        return "";
    return r;
}

bool send_file(SoupServerMessage* msg, const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::stringstream data;
    data << in.rdbuf();
    std::string bytes = data.str();
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    http::add_cors_headers(msg);
    // A file under an "/assets/" directory is cached for a year and marked immutable; every other
    // file is revalidated each time because of no-cache.
    bool hashed_asset = file.find("/assets/") != std::string::npos;
    soup_message_headers_replace(h, "Cache-Control",
                                 hashed_asset ? "public, max-age=31536000, immutable" : "no-cache");
    soup_message_headers_replace(h, "X-Content-Type-Options", "nosniff");
    soup_server_message_set_status(msg, 200, nullptr);
    // With SOUP_MEMORY_COPY libsoup takes its own copy, which is needed because bytes is destroyed
    // on return.
    soup_server_message_set_response(msg, content_type_for(file), SOUP_MEMORY_COPY, bytes.data(),
                                     bytes.size());
    return true;
}

} // namespace

bool serve_static(const std::string& web_root, SoupServerMessage* msg, const std::string& path) {
    // `path` is already percent-decoded by libsoup; refuse anything that tries to climb.
    if (path.find('\0') != std::string::npos || path.find("/../") != std::string::npos ||
        path.find("\\") != std::string::npos ||
        (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0))
        return false;
    // Drops the leading "/" from path. "/" becomes "index.html" and "/docs/" becomes
    // "docs/index.html".
    std::string relative = path.substr(1);
    if (relative.empty() || relative.back() == '/')
        relative += "index.html";
    std::string file = resolve_inside(web_root, relative);
    // For example, "/about" tries "about" and then "about.html", while a missing "/app.js" is not
    // retried.
    if (file.empty() && relative.find('.') == std::string::npos)
        file = resolve_inside(web_root, relative + ".html");
    if (!file.empty())
        return send_file(msg, file);
    // Unknown pages belong to the single-page application; missing assets stay missing.
    const char* accept =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Accept");
    // Returning false tells the caller that nothing was served.
    if (accept && std::string(accept).find("text/html") != std::string::npos) {
        std::string index = resolve_inside(web_root, "index.html");
        return !index.empty() && send_file(msg, index);
    }
    return false;
}
