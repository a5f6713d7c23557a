#include "core/environment.h"
#include "platform/shell.h"

#include <cstring>

int main(int argc, char** argv) {
    // Must precede every toolkit call: GDK reads GDK_BACKEND once, when it first opens a display.
    plenta::apply_display_backend_choice();

    plenta::ShellOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0)
            options.automation = plenta::AutomationMode::On;
    }
    return plenta::run_shell(argc > 0 ? argv[0] : "plenta", options);
}
