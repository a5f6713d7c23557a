/*
 * Runs one loopback sign-in: start_server binds a listener and parks it in the guarded state,
 * wait_for_callback moves it into a job served on a detached thread, and that thread ends through
 * finish, which closes the listener, marks the PendingWait finished and runs the callback. The
 * PendingWait stays in the state so a later start or the destructor can wake the thread and block
 * until the port is free.
 */
#include "oauth/oauth_state.h"

#include "callback_reply.h"
#include "loopback_socket.h"
#include "oauth/query.h"
#include "oauth_state_impl.h"

#include <cerrno>
#include <future>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace plenta::oauth {
namespace {

// How long a new start waits for a cancelled wait to let go of the port. The waiting thread
// only ever blocks in poll with the wake-up descriptor, so it answers at once.
constexpr std::chrono::seconds kCancelGrace{5};

// Everything the waiting thread owns, shared so the thread keeps it alive after wait_for_callback
// has returned.
struct WaitJob {
    Fd listener;
    std::uint16_t port = 0;
    std::shared_ptr<PendingWait> wait;
    std::chrono::steady_clock::time_point deadline;
    OAuthState::WaitDone done;
};

// Only a time-out or a wake-up reach here; a wake-up is told apart by the reason the first cancel
// recorded.
Failure abandoned(Readiness readiness, const PendingWait& wait) {
    if (readiness == Readiness::TimedOut)
        return Failure{"OAuth error: the browser did not return to Plenta in time"};
    if (wait.reason() == CancelReason::Closing)
        return Failure{"OAuth error: sign-in cancelled because Plenta is closing"};
    return Failure{"OAuth error: sign-in cancelled because a new sign-in started"};
}

Result<CallbackResult> serve_one_connection(const WaitJob& job) {
    auto ready = wait_readable(job.listener.get(), job.wait->wake_fd(), job.deadline);
    if (!ready)
        return Failure{ready.error()};
    if (*ready != Readiness::Ready)
        return abandoned(*ready, *job.wait);

    Fd connection;
    do {
        connection = Fd(::accept4(job.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    } while (!connection.valid() && errno == EINTR);
    if (!connection.valid())
        return Failure{system_error_text(errno)};

    // A browser that connects and then says nothing must not hold the port either.
    ready = wait_readable(connection.get(), job.wait->wake_fd(), job.deadline);
    if (!ready)
        return Failure{ready.error()};
    if (*ready != Readiness::Ready)
        return abandoned(*ready, *job.wait);

    char buffer[kReadBufferSize];
    ssize_t count;
    do {
        count = ::read(connection.get(), buffer, sizeof buffer);
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return Failure{system_error_text(errno)};

    // A read of zero bytes, from a browser that closed without sending, gives an empty text, which
    // reply_to_callback answers with no page and "No authorization code in callback".
    auto reply =
        reply_to_callback(to_utf8_lossy(std::string_view(buffer, std::size_t(count))), job.port);
    // Shutting the write side after the page marks its end for the browser; the connection itself
    // closes when `connection` goes out of scope.
    if (!reply.response.empty()) {
        send_ignoring_errors(connection.get(), reply.response);
        ::shutdown(connection.get(), SHUT_WR);
    }
    return std::move(reply.result);
}

void finish(WaitJob& job, Result<CallbackResult> result) {
    // The listener is closed before the wait is marked finished, so a start woken by mark_finished
    // can bind the port at once.
    job.listener.reset();
    job.wait->mark_finished();
    try {
        job.done(std::move(result));
    } catch (...) {
        // Nobody is left to tell on this thread.
    }
}

void run_wait(const std::shared_ptr<WaitJob>& job) {
    Result<CallbackResult> result = Failure{};
    // Any exception still becomes a result, so finish, and with it `done`, runs once on this
    // thread.
    try {
        result = serve_one_connection(*job);
    } catch (const std::exception& e) {
        result = Failure{e.what()};
    } catch (...) {
        result = Failure{"OAuth wait failed"};
    }
    finish(*job, std::move(result));
}

} // namespace

OAuthState::OAuthState(OAuthConfig config) : m_impl(std::make_unique<Impl>()) {
    m_impl->config = config;
}

OAuthState::~OAuthState() {
    // Tear-down ignores poison so a blocked thread is still cancelled and given up to kCancelGrace
    // to close the port.
    m_impl->held.with_lock_ignoring_poison([](Impl::Held& held) {
        held.listener.reset();
        if (held.wait) {
            held.wait->cancel(CancelReason::Closing);
            held.wait->wait_finished(kCancelGrace);
        }
    });
}

Result<std::uint16_t> OAuthState::start_server() {
    const OAuthConfig& config = m_impl->config;
    // The whole restart holds the lock, so two starts cannot interleave and a wait cannot take a
    // listener that is about to be replaced.
    return m_impl->held.with_lock([&](Impl::Held& held) -> Result<std::uint16_t> {
        held.listener.reset();
        if (held.wait) {
            held.wait->cancel(CancelReason::Replaced);
            held.wait->wait_finished(kCancelGrace);
            held.wait.reset();
        }
        auto listener = listen_on_loopback(config.port);
        if (!listener)
            return Failure{"Failed to bind OAuth server on port " + std::to_string(config.port) +
                           ": " + listener.error()};
        auto port = local_port(*listener);
        held.listener = std::move(*listener);
        return port ? *port : config.port;
    });
}

void OAuthState::wait_for_callback(WaitDone done) {
    // The wake-up descriptor is made before the lock is taken; if it cannot be, `done` runs here
    // and the state is untouched.
    auto pending = PendingWait::create();
    if (!pending) {
        done(Failure{pending.error()});
        return;
    }
    auto job = std::make_shared<WaitJob>();
    job->wait = *pending;
    job->done = std::move(done);

    auto taken = m_impl->held.with_lock([&](Impl::Held& held) -> Result<bool> {
        if (!held.listener)
            return Failure{"No OAuth server running"};
        job->listener = std::move(*held.listener);
        // The optional must be emptied, not just moved from: a moved-from Fd leaves it engaged,
        // and a second wait would take the -1 instead of failing with "No OAuth server running".
        held.listener.reset();
        held.wait = job->wait;
        return true;
    });
    if (!taken) {
        job->done(Failure{taken.error()});
        return;
    }

    auto port = local_port(job->listener);
    if (!port) {
        // The wait is already recorded in the state, so even this early failure goes through
        // finish, which closes the listener and releases a start blocked on it.
        finish(*job, Failure{port.error()});
        return;
    }
    job->port = *port;
    job->deadline = std::chrono::steady_clock::now() + m_impl->config.wait_timeout;

    try {
        std::thread([job] { run_wait(job); }).detach();
    } catch (const std::system_error& e) {
        finish(*job, Failure{e.what()});
    }
}

Result<CallbackResult> OAuthState::wait_for_callback_blocking() {
    // The promise is shared because std::function needs a copyable callback; get blocks until the
    // callback runs, on this thread or the waiting one.
    auto promise = std::make_shared<std::promise<Result<CallbackResult>>>();
    auto future = promise->get_future();
    wait_for_callback(
        [promise](Result<CallbackResult> result) { promise->set_value(std::move(result)); });
    return future.get();
}

} // namespace plenta::oauth
