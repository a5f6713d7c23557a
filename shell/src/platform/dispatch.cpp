/*
 * Moves work onto the GLib main loop or onto detached threads.
 */
#include "core/dispatch.h"

#include <glib.h>
#include <thread>

namespace plenta {

void run_on_gui(std::function<void()> task) {
    // The task stays on the heap until GLib's destroy notify deletes it, after its single run,
    // since the callback returns G_SOURCE_REMOVE.
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_worker(std::function<void()> task) {
    std::thread(std::move(task)).detach();
}

} // namespace plenta
