#pragma once

#include "commands.h"

#include <functional>
#include <optional>
#include <string>

namespace plenta {

enum class NavigationVerdict { Allow, Block };

// Called on the GUI thread before the window's main frame goes to `uri`.
using NavigationHook = std::function<NavigationVerdict(const std::string& uri)>;

// A window whose page is not ours (a remote address): it gets no bridge and can call nothing.
struct RemoteWindowSpec {
    std::string label;
    std::string title;
    std::string url;
    int width = 800;
    int height = 600;
};

// What commands may ask of the running shell. GUI thread only (see run_on_gui).
class ShellHost {
  public:
    virtual ~ShellHost() = default;

    // Creates and shows the window; an error text when it cannot (e.g. label taken).
    virtual std::optional<std::string> open_remote_window(const RemoteWindowSpec& spec,
                                                          NavigationHook on_navigation) = 0;
    virtual bool has_window(const std::string& label) const = 0;
    virtual void close_window(const std::string& label) = 0;

    // Sends an event to the listeners of every window, or of the window named `label`.
    virtual void emit(const std::string& event, const Json& payload,
                      std::optional<std::string> label) = 0;
};

} // namespace plenta
