// The tray-host query against a private session bus of the test's own.
#include "platform/desktop.h"

#include <cstdio>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace plenta {
namespace {

// Starts a dbus-daemon child whose stdout is a pipe, then reads the bus address it prints. If any
// step fails, the address stays empty, and the test checks for that before using it.
class PrivateBus {
  public:
    PrivateBus() {
        int out[2];
        // If the pipe cannot be made, m_pid stays -1 and the destructor does nothing.
        if (pipe(out) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Because --print-address=1 writes to descriptor 1, the child's stdout must be the
            // pipe's write end.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                   nullptr);
            // Only reached if exec fails. _exit ends the child without running the test process's
            // exit handlers.
            _exit(127);
        }
        close(out[1]);
        char buffer[512] = {};
        // One read, capped one byte short of the buffer so the buffer stays zero-terminated.
        ssize_t n = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        if (n > 0) {
            m_address.assign(buffer, static_cast<std::size_t>(n));
            // The printed address ends in a newline, which must not reach
            // DBUS_SESSION_BUS_ADDRESS.
            while (!m_address.empty() && m_address.back() == '\n')
                m_address.pop_back();
        }
    }
    ~PrivateBus() {
        // A failed fork leaves -1, so only a started child is signalled and then reaped.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& address() const { return m_address; }

  private:
    pid_t m_pid = -1;
    std::string m_address;
};

TEST(TrayAvailability, NoSessionBusMeansFalse) {
    // Connecting to this path fails, so the query must report false.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/plenta-test-bus", 1);
    EXPECT_FALSE(status_notifier_watcher_present());
}

TEST(TrayAvailability, FollowsTheWatcherNameOnTheBus) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The shared session connection would end the test process when this bus goes away.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    g_dbus_connection_set_exit_on_close(session, FALSE);
    // The bus is up, but nothing owns the watcher name yet.
    EXPECT_FALSE(status_notifier_watcher_present());

    GError* error = nullptr;
    // A second, independent connection stands in for the tray host and claims the watcher name.
    GDBusConnection* watcher = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(watcher, nullptr) << (error ? error->message : "");
    GVariant* reply = g_dbus_connection_call_sync(
        watcher, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "");
    g_variant_unref(reply);

    // With the name owned on the bus, the query must now report true.
    EXPECT_TRUE(status_notifier_watcher_present());
    g_object_unref(watcher);
    g_object_unref(session);
}

} // namespace
} // namespace plenta
