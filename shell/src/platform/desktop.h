#pragma once

// Desktop services that commands use, without exposing toolkit types.

#include <optional>
#include <string>

namespace plenta {

// Opens the address with the desktop's default handler; the opener's error text on failure.
std::optional<std::string> open_with_desktop(const std::string& uri);

// Whether a status-notifier watcher owns its name on the session bus (1000 ms at most).
bool status_notifier_watcher_present();

} // namespace plenta
