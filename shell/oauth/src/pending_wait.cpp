/*
 * Carries cancellation and completion between the state and a waiting thread: an eventfd to wake
 * its poll, an atomic reason, and a flag with a condition variable for the finish.
 */
#include "pending_wait.h"

#include "loopback_socket.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>

namespace plenta::oauth {

Result<std::shared_ptr<PendingWait>> PendingWait::create() {
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid())
        return Failure{system_error_text(errno)};
    return std::make_shared<PendingWait>(std::move(wake));
}

void PendingWait::cancel(CancelReason reason) {
    auto none = CancelReason::None;
    // Only the first cancel sets the reason; the counter is never read, so the descriptor stays
    // readable and every later poll on it wakes.
    m_reason.compare_exchange_strong(none, reason);
    std::uint64_t one = 1;
    // Only fails when the counter is full, and then the thread is already woken.
    [[maybe_unused]] auto written = ::write(m_wake.get(), &one, sizeof one);
}

void PendingWait::mark_finished() {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_finished_changed.notify_all();
}

bool PendingWait::wait_finished(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // The predicate makes a finish that came before this call return true at once.
    return m_finished_changed.wait_for(lock, limit, [this] { return m_finished; });
}

} // namespace plenta::oauth
