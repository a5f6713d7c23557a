#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

struct ProviderConfig {
    std::string client_id;
    std::string client_secret;
    std::string token_url;
    std::string issuer;
    bool configured() const {
        return !client_id.empty() && !client_secret.empty() && !token_url.empty();
    }
};

struct Config {
    std::string listen_host = "127.0.0.1";
    int listen_port = 8000;
    std::string data_dir;
    std::string web_root;
    std::string public_url;
    std::string settings_file;

    ProviderConfig google;
    ProviderConfig apple;
    std::string captcha_secret;
    std::string captcha_verify_url = "https://challenges.cloudflare.com/turnstile/v0/siteverify";
    // "linux" / "macos" / "windows" → {"version", "download_url"}
    nlohmann::json desktop_versions = nlohmann::json::object();

    int access_token_seconds = 15 * 60;
    // Two windows of one device share a refresh token and may both refresh at once; within
    // this time after a rotation the old token still works once more.
    int refresh_reuse_grace_seconds = 30;
    bool fast_password_hashing = false;
};

// Parses the command line; on a bad flag returns the message to print. `--help` gives the
// usage text in `help`.
struct ParseResult {
    std::optional<Config> config;
    std::string error;
    bool help = false;
};
ParseResult parse_command_line(const std::vector<std::string>& args);

std::string usage_text();

// Reads the settings file (when it exists) into the provider, captcha and update settings.
// Returns an error message for a file that exists but cannot be used.
std::optional<std::string> load_settings_file(Config& config);

std::string default_data_dir();
