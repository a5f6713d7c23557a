// Tests have no event loop: work "posted to the GUI thread" runs at once, and workers are
// joined so a test sees the answer before it checks.
#include "core/dispatch.h"

#include <thread>

namespace plenta {

void run_on_gui(std::function<void()> task) {
    task();
}

void run_on_worker(std::function<void()> task) {
    std::thread(std::move(task)).join();
}

} // namespace plenta
