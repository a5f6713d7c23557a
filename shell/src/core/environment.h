#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plenta {

// Reads one environment variable; nothing when it is absent (an empty value is present).
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

EnvLookup process_environment();

// Reads a whole file; nothing when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

std::optional<std::string> read_whole_file(const std::string& path);

inline constexpr std::string_view kProductName = "Plenta";
inline constexpr std::string_view kProductVersion = "2.3.2";
inline constexpr std::string_view kAppId = "io.plenta.app";

// --- floating-panel preference file ---

// <config dir>/io.plenta.app/floating-panel-enabled, where the config dir is an absolute
// XDG_CONFIG_HOME, or else HOME/.config; nothing when neither gives a directory.
std::optional<std::string> floating_panel_pref_path(const EnvLookup& env);

std::string floating_panel_pref_content(bool enabled);

// Writes the preference, creating parent directories; failures are ignored by design
// (mirroring a preference must never fail visibly).
void write_floating_panel_pref(const EnvLookup& env, bool enabled);

// --- display backend ---

enum class BackendChoice { Unchanged, ForceX11 };

// Decides, before any toolkit call, whether GDK must be told to use X11: only on a Wayland
// session that also has an X server, when no backend was chosen and the panel is on.
BackendChoice choose_display_backend(const EnvLookup& env, const FileReader& read_file);

// Applies the choice to this process's environment. Must run before GTK initialises.
void apply_display_backend_choice();

// --- start at login ---

inline constexpr std::string_view kAutostartFileName = "Plenta.desktop";

// The XDG autostart entry for the given executable.
std::string autostart_entry(std::string_view exec_path);

// The path the entry starts: the AppImage when running as one, else the executable itself.
std::string autostart_exec_path(const EnvLookup& env, std::string_view own_executable);

// HOME/.config/autostart/Plenta.desktop (HOME, not XDG_CONFIG_HOME); nothing without HOME.
std::optional<std::string> autostart_file_path(const EnvLookup& env);

} // namespace plenta
