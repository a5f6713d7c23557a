/*
 * Handles the shell's Linux desktop integration: a floating-panel preference file under the XDG
 * config directory, the GDK backend decision drawn from that file and the session variables, and
 * the XDG autostart entry. Environment access goes through an EnvLookup and file reads go through
 * a FileReader, so the decision and the path builders can run on test doubles. process_environment
 * and read_whole_file are the real ones, and apply_display_backend_choice joins them before GTK
 * starts.
 */
#include "environment.h"

#include "assets.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plenta {

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv gives null only for an unset variable, so a variable set to the empty string
        // yields an empty string, not nullopt.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::string> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // Only a hard read error (badbit) rejects the file; an empty file gives an empty string.
    if (in.bad())
        return std::nullopt;
    return buffer.str();
}

std::optional<std::string> floating_panel_pref_path(const EnvLookup& env) {
    std::string base;
    auto xdg = env("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored and HOME is used instead; e.g. HOME=/home/u
    // gives /home/u/.config/io.plenta.app/floating-panel-enabled.
    if (xdg && !xdg->empty() && xdg->front() == '/') {
        base = *xdg;
    } else {
        auto home = env("HOME");
        if (!home || home->empty())
            return std::nullopt;
        base = *home + "/.config";
    }
    if (base.back() != '/')
        base += '/';
    return base + std::string(kAppId) + "/floating-panel-enabled";
}

std::string floating_panel_pref_content(bool enabled) {
    return enabled ? "1" : "0";
}

void write_floating_panel_pref(const EnvLookup& env, bool enabled) {
    auto path = floating_panel_pref_path(env);
    if (!path)
        return;
    // Directory and write errors are dropped; a file that was never written later reads as the
    // panel being off.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << floating_panel_pref_content(enabled);
}

namespace {

std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    auto last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

} // namespace

BackendChoice choose_display_backend(const EnvLookup& env, const FileReader& read_file) {
    // Any GDK_BACKEND, even an empty one, counts as a backend already chosen.
    if (env("GDK_BACKEND"))
        return BackendChoice::Unchanged;
    if (!env("WAYLAND_DISPLAY"))
        return BackendChoice::Unchanged;
    if (!env("DISPLAY"))
        return BackendChoice::Unchanged;
    auto path = floating_panel_pref_path(env);
    if (!path)
        return BackendChoice::Unchanged;
    auto content = read_file(*path);
    // Content that sanitize_utf8 would alter is treated as unreadable rather than compared.
    if (!content || sanitize_utf8(*content) != *content)
        return BackendChoice::Unchanged;
    // Surrounding whitespace is ignored, so "1\n" forces X11 while "0", "" or "yes" leave the
    // backend unchanged.
    return trim(*content) == "1" ? BackendChoice::ForceX11 : BackendChoice::Unchanged;
}

void apply_display_backend_choice() {
    if (choose_display_backend(process_environment(), read_whole_file) == BackendChoice::ForceX11)
        setenv("GDK_BACKEND", "x11", 1);
}

namespace {

// Desktop-entry Exec values split on spaces; quote a path that would otherwise break apart.
std::string quote_exec_path(std::string_view path) {
    // Any of these characters forces quoting; a plain path such as /usr/bin/plenta is returned as
    // is.
    constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    if (path.find_first_of(kReserved) == std::string_view::npos)
        return std::string(path);
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The desktop-entry format itself unescapes backslashes once more.
    std::string escaped;
    // Every backslash, including those just added, is doubled, so "/a\$b" is written as "/a\\$b".
    for (char c : quoted) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

std::string autostart_entry(std::string_view exec_path) {
    std::string name(kProductName);
    std::string out;
    out += "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Version=1.0\n";
    out += "Name=" + name + "\n";
    out += "Comment=" + name + "startup script\n";
    // No extra launch arguments: the path, one space, then the empty argument list.
    out += "Exec=" + quote_exec_path(exec_path) + " \n";
    out += "StartupNotify=false\n";
    out += "Terminal=false\n";
    return out;
}

std::string autostart_exec_path(const EnvLookup& env, std::string_view own_executable) {
    // APPIMAGE wins whenever it is set, even to an empty value.
    if (auto appimage = env("APPIMAGE"))
        return *appimage;
    return std::string(own_executable);
}

std::optional<std::string> autostart_file_path(const EnvLookup& env) {
    auto home = env("HOME");
    if (!home || home->empty())
        return std::nullopt;
    // Only HOME is used here; e.g. HOME=/home/u/ gives /home/u/.config/autostart/Plenta.desktop
    // without a doubled slash.
    std::string base = *home;
    if (base.back() != '/')
        base += '/';
    return base + ".config/autostart/" + std::string(kAutostartFileName);
}

} // namespace plenta
