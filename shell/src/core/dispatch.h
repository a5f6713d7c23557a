#pragma once

#include <functional>

namespace plenta {

// Runs `task` on the GUI thread (queued when called from it). The one way work that left
// the GUI thread comes back; safe to call from any thread.
void run_on_gui(std::function<void()> task);

// Runs `task` on a new worker thread that may block as long as it needs.
void run_on_worker(std::function<void()> task);

} // namespace plenta
