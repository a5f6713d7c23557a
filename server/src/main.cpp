/*
 * Starts the server: it parses the command line, applies the settings file, starts the App, and
 * runs a GLib main loop until SIGTERM or SIGINT, then stops the App. The exit code is 0 after help
 * or a clean stop, 2 for a command-line or settings problem, and 1 for an exception while starting
 * or running.
 */
#include "app.h"
#include "config.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>

namespace {

gboolean on_signal(gpointer loop) {
    // Quitting the loop lets main return from g_main_loop_run and call app.stop().
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = parse_command_line(args);
    if (parsed.help) {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (!parsed.config) {
        std::fprintf(stderr, "plenta-server: %s\n%s", parsed.error.c_str(), usage_text().c_str());
        return 2;
    }
    Config config = *parsed.config;
    if (auto problem = load_settings_file(config)) {
        std::fprintf(stderr, "plenta-server: %s\n", problem->c_str());
        return 2;
    }
    // Writing to a socket the client has closed then fails with an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // The data directory holds password hashes and live tokens.
    umask(077);
    try {
        // The App is created after the umask call, so every file it makes is owner-only.
        App app(config);
        std::string address = app.start();
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        g_unix_signal_add(SIGTERM, on_signal, loop);
        g_unix_signal_add(SIGINT, on_signal, loop);
        std::fprintf(stderr, "plenta-server: data in %s\n", config.data_dir.c_str());
        if (config.fast_password_hashing)
            std::fprintf(stderr, "plenta-server: WARNING: weak password hashing for tests\n");
        // This line goes to stdout and is flushed at once, so a program reading the output sees
        // the address without waiting for the buffer.
        std::printf("plenta-server listening on %s\n", address.c_str());
        std::fflush(stdout);
        g_main_loop_run(loop);
        app.stop();
        g_main_loop_unref(loop);
        std::fprintf(stderr, "plenta-server: stopped\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plenta-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
