#pragma once

#include "fd.h"
#include "oauth/result.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace plenta::oauth {

enum class CancelReason { None, Replaced, Closing };

// The link between the state and a thread blocked on a listener: the state can wake the thread
// to give up, and learn when the thread has closed the listener so the port is free again.
class PendingWait {
  public:
    static Result<std::shared_ptr<PendingWait>> create();
    explicit PendingWait(Fd wake) : m_wake(std::move(wake)) {}

    int wake_fd() const { return m_wake.get(); }
    CancelReason reason() const { return m_reason.load(); }

    void cancel(CancelReason reason);
    void mark_finished();
    // True once the thread has closed the listener; false if it did not within `limit`.
    bool wait_finished(std::chrono::milliseconds limit);

  private:
    Fd m_wake;
    std::atomic<CancelReason> m_reason{CancelReason::None};
    std::mutex m_mutex;
    std::condition_variable m_finished_changed;
    bool m_finished = false;
};

} // namespace plenta::oauth
