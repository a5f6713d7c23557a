#pragma once

// Everything the shell knows about itself, compiled in.

#include <array>
#include <string_view>

namespace plenta {

struct WindowConfig {
    std::string_view label;
    std::string_view page; // embedded page, relative to the private origin
    std::string_view title;
    int width;
    int height;
    int min_width;
    int min_height;
    bool center = true;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool focus = true;
    bool visible = true;
};

// Opened when the event loop is ready.
inline constexpr std::array<WindowConfig, 1> kConfiguredWindows = {{
    {"main", "index.html", "Plenta", 1200, 800, 800, 600},
}};

// Pages are served from here; every window shares this one origin.
inline constexpr std::string_view kPrivateScheme = "plenta";
inline constexpr std::string_view kPrivateHost = "localhost";
inline constexpr std::string_view kPrivateOrigin = "plenta://localhost";

// The one capability: windows it covers, and the built-in operations it allows them. Native
// commands are allowed to every covered window.
inline constexpr std::array<std::string_view, 3> kCapabilityWindows = {"main", "floating-panel",
                                                                       "apple-auth"};

inline constexpr std::array<std::string_view, 31> kAllowedOperations = {
    "app:info",
    "autostart:is_enabled",
    "autostart:enable",
    "autostart:disable",
    "event:emit",
    "webview:create",
    "window:exists",
    "window:labels",
    "window:hide",
    "window:show",
    "window:minimize",
    "window:unminimize",
    "window:maximize",
    "window:unmaximize",
    "window:set_focus",
    "window:close",
    "window:destroy",
    "window:set_size",
    "window:set_position",
    "window:inner_size",
    "window:outer_position",
    "window:scale_factor",
    "window:is_visible",
    "window:is_minimized",
    "window:start_dragging",
    "window:set_always_on_top",
    "window:set_fullscreen",
    "window:set_decorations",
    "window:set_title",
    "window:set_theme",
    "window:intercept_close",
};

} // namespace plenta
