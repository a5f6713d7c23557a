/*
 * Wraps two GIO desktop services: launching an address with its default handler, and asking the
 * session bus daemon whether the status-notifier watcher name has an owner.
 */
#include "desktop.h"

#include <gio/gio.h>

namespace plenta {

std::optional<std::string> open_with_desktop(const std::string& uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return std::nullopt;
    // A fallback text covers a failure that left error unset.
    std::string text = error ? error->message : "the address could not be opened";
    g_clear_error(&error);
    return text;
}

bool status_notifier_watcher_present() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    g_object_unref(bus);
    // Bus, call and timeout failures all count as no watcher.
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    bool owned = false;
    // The reply is a tuple; its first child is read only when it is a boolean.
    if (g_variant_n_children(reply) > 0) {
        GVariant* first = g_variant_get_child_value(reply, 0);
        if (g_variant_is_of_type(first, G_VARIANT_TYPE_BOOLEAN))
            owned = g_variant_get_boolean(first);
        g_variant_unref(first);
    }
    g_variant_unref(reply);
    return owned;
}

} // namespace plenta
