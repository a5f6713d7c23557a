/*
 * Builds the server's `Config` from the command line and environment, then from an optional JSON
 * settings file. `parse_command_line` applies flags over the defaults in `Config`, derives the
 * data directory, settings path and trimmed public URL, and takes provider secrets from the
 * environment. It stops at the first bad flag or at `--help`, leaving `config` empty in those
 * cases. `load_settings_file` is meant to run afterwards on the resulting config; it fills only
 * provider fields still empty, so flags and environment take precedence over the file.
 */
#include "config.h"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <sstream>

// Joins the user data directory reported by GLib with the server's directory name; GLib allocates
// the joined path, so it is copied into a `std::string` and freed.
std::string default_data_dir() {
    gchar* path = g_build_filename(g_get_user_data_dir(), "plenta-server", nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

std::string usage_text() {
    return "Usage: plenta-server [options]\n"
           "  --listen HOST:PORT   address to serve on (default 127.0.0.1:8000; port 0 picks one)\n"
           "  --data-dir DIR       database, secret and outbox (default "
           "$XDG_DATA_HOME/plenta-server)\n"
           "  --web-root DIR       serve a web build of the interface at /\n"
           "  --public-url URL     base of links in e-mails (default http://HOST:PORT)\n"
           "  --settings FILE      provider, captcha and update settings (default "
           "DATA_DIR/settings.json)\n"
           "  --google-client-id ID, --google-token-url URL\n"
           "  --apple-client-id ID, --apple-token-url URL\n"
           "                       provider sign-in; secrets come from the settings file or\n"
           "                       PLENTA_GOOGLE_CLIENT_SECRET / PLENTA_APPLE_CLIENT_SECRET\n"
           "  --help               this text\n";
}

namespace {

bool parse_listen(const std::string& text, Config& c) {
    // Splits at the last colon so bracketed IPv6 hosts keep their inner colons; a leading colon
    // means an empty host and is refused.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    // Brackets are removed only when there is something between them, e.g. "[::1]:8080" gives host
    // "::1" and port 8080.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::string port = text.substr(colon + 1);
    // Digits only and at most five of them, so `std::stoi` cannot throw or overflow; port 0
    // passes, and values above 65535 are rejected next.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int p = std::stoi(port);
    if (p > 65535)
        return false;
    c.listen_host = host;
    c.listen_port = p;
    return true;
}

} // namespace

// Flags are read left to right and a later repeat of a flag overwrites an earlier one. Any error
// returns with `config` unset and only `error` filled.
ParseResult parse_command_line(const std::vector<std::string>& args) {
    Config c;
    ParseResult result;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Takes the argument after the flag and advances `i` past it; at the end of the list it
        // records the error and the caller returns at once.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                result.error = flag + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        // Help wins over everything after it, and no config is produced.
        if (flag == "--help" || flag == "-h") {
            result.help = true;
            return result;
        } else if (flag == "--listen") {
            if (!value(v))
                return result;
            if (!parse_listen(v, c)) {
                result.error = "--listen expects HOST:PORT, got " + v;
                return result;
            }
        } else if (flag == "--data-dir") {
            if (!value(c.data_dir))
                return result;
        } else if (flag == "--web-root") {
            if (!value(c.web_root))
                return result;
        } else if (flag == "--public-url") {
            if (!value(c.public_url))
                return result;
        } else if (flag == "--settings") {
            if (!value(c.settings_file))
                return result;
        } else if (flag == "--google-client-id") {
            if (!value(c.google.client_id))
                return result;
        } else if (flag == "--google-token-url") {
            if (!value(c.google.token_url))
                return result;
        } else if (flag == "--apple-client-id") {
            if (!value(c.apple.client_id))
                return result;
        } else if (flag == "--apple-token-url") {
            if (!value(c.apple.token_url))
                return result;
        } else if (flag == "--insecure-fast-password-hashing") {
            // For the test suite only: weak hashes, fast sign-ups.
            c.fast_password_hashing = true;
        } else if (flag == "--refresh-reuse-grace-seconds") {
            // For tests of stolen-token detection.
            if (!value(v))
                return result;
            // Capped at six digits so `std::stoi` cannot overflow; zero is allowed here, while the
            // access-token lifetime below must be at least 1.
            if (v.empty() || v.size() > 6 ||
                v.find_first_not_of("0123456789") != std::string::npos) {
                result.error = "--refresh-reuse-grace-seconds expects a number";
                return result;
            }
            c.refresh_reuse_grace_seconds = std::stoi(v);
        } else if (flag == "--access-token-seconds") {
            if (!value(v))
                return result;
            if (v.empty() || v.size() > 6 ||
                v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1) {
                result.error = "--access-token-seconds expects a positive number";
                return result;
            }
            c.access_token_seconds = std::stoi(v);
        } else {
            result.error = "unknown option " + flag;
            return result;
        }
    }
    // Defaults that depend on other flags are worked out only after the whole command line is
    // read, so `--data-dir` also moves the default settings path.
    if (c.data_dir.empty())
        c.data_dir = default_data_dir();
    if (c.settings_file.empty()) {
        gchar* path = g_build_filename(c.data_dir.c_str(), "settings.json", nullptr);
        c.settings_file = path;
        g_free(path);
    }
    // Trailing slashes are removed so links built from the public URL do not get a doubled slash.
    while (!c.public_url.empty() && c.public_url.back() == '/')
        c.public_url.pop_back();
    // Environment secrets are applied before the settings file is read, and the file fills only
    // empty fields, so the environment wins over the file.
    if (const char* s = std::getenv("PLENTA_GOOGLE_CLIENT_SECRET"))
        c.google.client_secret = s;
    if (const char* s = std::getenv("PLENTA_APPLE_CLIENT_SECRET"))
        c.apple.client_secret = s;
    result.config = c;
    return result;
}

namespace {

// A section that is not an object is ignored without error; string values fill only fields still
// empty, and non-string values are skipped.
void read_provider(const nlohmann::json& section, ProviderConfig& p) {
    if (!section.is_object())
        return;
    auto take = [&](const char* key, std::string& out) {
        auto it = section.find(key);
        if (it != section.end() && it->is_string() && out.empty())
            out = it->get<std::string>();
    };
    take("client_id", p.client_id);
    take("client_secret", p.client_secret);
    take("token_url", p.token_url);
    take("issuer", p.issuer);
}

} // namespace

// A file that cannot be opened is not an error and leaves the config unchanged, so the token URL
// defaults below are applied only when a file was read.
std::optional<std::string> load_settings_file(Config& c) {
    std::ifstream in(c.settings_file);
    if (!in)
        return std::nullopt; // no file: everything optional stays off
    std::stringstream text;
    text << in.rdbuf();
    // Parsed without exceptions: malformed JSON comes back as a discarded value and is reported as
    // a message instead of throwing.
    auto s = nlohmann::json::parse(text.str(), nullptr, false);
    if (s.is_discarded() || !s.is_object())
        return "the settings file " + c.settings_file + " is not a JSON object";
    if (s.contains("google"))
        read_provider(s["google"], c.google);
    if (s.contains("apple"))
        read_provider(s["apple"], c.apple);
    // A provider with a client id but no token URL gets its provider's standard token endpoint.
    if (c.google.token_url.empty() && !c.google.client_id.empty())
        c.google.token_url = "https://oauth2.googleapis.com/token";
    if (c.apple.token_url.empty() && !c.apple.client_id.empty())
        c.apple.token_url = "https://appleid.apple.com/auth/token";
    // Captcha values replace whatever was there, unlike the provider fields, and only string
    // values are taken.
    if (auto cap = s.find("captcha"); cap != s.end() && cap->is_object()) {
        if (cap->contains("secret") && (*cap)["secret"].is_string())
            c.captcha_secret = (*cap)["secret"].get<std::string>();
        if (cap->contains("verify_url") && (*cap)["verify_url"].is_string())
            c.captcha_verify_url = (*cap)["verify_url"].get<std::string>();
    }
    // The update section is stored whole once it is known to be an object; its inner members are
    // not checked here.
    if (auto dv = s.find("desktop_version"); dv != s.end()) {
        if (!dv->is_object())
            return "desktop_version in " + c.settings_file + " must be an object";
        c.desktop_versions = *dv;
    }
    return std::nullopt;
}
