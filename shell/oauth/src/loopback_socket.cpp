/*
 * Thin POSIX helpers for the listener: opening and binding the loopback socket, reading back its
 * port, waiting on a socket and a wake-up descriptor under one deadline, and sending a reply whose
 * failures are ignored. Errors come back as the system's text for errno.
 */
#include "loopback_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace plenta::oauth {

std::string system_error_text(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

Result<Fd> listen_on_loopback(std::uint16_t port) {
    // On any failure below, returning drops `socket`, whose destructor closes the descriptor.
    Fd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid())
        return Failure{system_error_text(errno)};
    int on = 1;
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return Failure{system_error_text(errno)};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Failure{system_error_text(errno)};
    if (::listen(socket.get(), kListenBacklog) != 0)
        return Failure{system_error_text(errno)};
    return socket;
}

Result<std::uint16_t> local_port(const Fd& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // getsockname reports the port actually bound, which differs from the requested one when port
    // 0 lets the system choose.
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Failure{system_error_text(errno)};
    return std::uint16_t(ntohs(address.sin_port));
}

Result<Readiness> wait_readable(int fd, int wake, std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    while (true) {
        // The time left is recomputed on each pass, so a retry after EINTR never stretches the
        // deadline; with 1.4 ms left the cast gives 1 and poll waits 2 ms, and anything beyond 60
        // s is waited out over several passes so the value fits an int.
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return Readiness::TimedOut;
        // Round up so that the loop does not spin through the last millisecond.
        int timeout = int(std::min<milliseconds::rep>(left.count() + 1, 60'000));
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        int n = ::poll(fds, 2, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure{system_error_text(errno)};
        }
        // The wake descriptor is tested first, so a cancel wins when both are readable; any
        // revents, errors and hang-ups included, ends the wait.
        if (fds[1].revents != 0)
            return Readiness::Woken;
        if (fds[0].revents != 0)
            return Readiness::Ready;
    }
}

void send_ignoring_errors(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a partial
        // send loops on the rest, and zero or an error stops.
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        bytes.remove_prefix(std::size_t(sent));
    }
}

} // namespace plenta::oauth
