#pragma once

#include <functional>
#include <optional>
#include <string>

namespace plenta {

struct TrayActions {
    std::function<void()> show;
    std::function<void()> hide;
    std::function<void()> quit;
};

// The status-notifier icon with its "Show", "Hide" and "Quit" menu, through the indicator
// library loaded at run time (Ayatana first, then the older libappindicator).
class Tray {
  public:
    Tray() = default;
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;
    ~Tray();

    // An error text naming what failed, or nothing once the icon is up.
    std::optional<std::string> create(TrayActions actions);

  private:
    TrayActions m_actions;
    void* m_library = nullptr;
    void* m_indicator = nullptr;
};

} // namespace plenta
