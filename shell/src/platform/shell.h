#pragma once

// Entry into the platform layer: builds the application from the compiled-in configuration
// and runs the GUI event loop until the program ends.

namespace plenta {

enum class AutomationMode { Off, On };

struct ShellOptions {
    // Lets WebKitWebDriver drive the shell. Only the explicit --automation flag turns it on.
    AutomationMode automation = AutomationMode::Off;
};

int run_shell(const char* argv0, const ShellOptions& options);

} // namespace plenta
