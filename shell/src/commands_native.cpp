#include "core/commands.h"
#include "core/environment.h"
#include "platform/desktop.h"

#include <string_view>

namespace plenta {

namespace {

// Only addresses meant for a browser or a mail client: a page must not be able to make the
// desktop run local files or arbitrary URL handlers.
bool is_openable_address(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

CommandResult open_url(const CommandCall& call) {
    auto url = call.args["url"].get<std::string>();
    if (!is_openable_address(url))
        return CommandResult::error("Refusing to open \"" + url +
                                    "\": only http, https and mailto addresses can be opened");
    if (auto error = open_with_desktop(url))
        return CommandResult::error(*error);
    return CommandResult::ok();
}

CommandResult tray_available(const CommandCall&) {
    return CommandResult::ok(status_notifier_watcher_present());
}

CommandResult set_floating_panel_pref(const CommandCall& call) {
    write_floating_panel_pref(process_environment(), call.args["enabled"].get<bool>());
    return CommandResult::ok();
}

// The window-shape commands only matter on macOS.
CommandResult no_effect_here(const CommandCall&) {
    return CommandResult::ok();
}

} // namespace

bool register_native_commands(CommandTable& table) {
    bool ok = true;
    ok &= table.add("open_url", {{"url", ArgType::String}}, open_url);
    ok &= table.add("tray_available", {}, tray_available);
    ok &= table.add("set_floating_panel_pref", {{"enabled", ArgType::Boolean}},
                    set_floating_panel_pref);
    ok &= table.add("keep_panel_above_taskbar", {}, no_effect_here);
    ok &= table.add("round_panel_corners", {{"radius", ArgType::Number}}, no_effect_here);
    ok &= register_oauth_commands(table);
    return ok;
}

} // namespace plenta
