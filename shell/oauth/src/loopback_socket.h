#pragma once

#include "fd.h"
#include "oauth/result.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace plenta::oauth {

inline constexpr int kListenBacklog = 128;
inline constexpr std::size_t kReadBufferSize = 8192;

// The system's text for an errno value.
std::string system_error_text(int error);

// A listening socket on 127.0.0.1:`port` with address reuse, closed on exec.
Result<Fd> listen_on_loopback(std::uint16_t port);

Result<std::uint16_t> local_port(const Fd& socket);

enum class Readiness { Ready, Woken, TimedOut };

// Blocks until `fd` is readable, `wake` is readable, or the deadline passes.
Result<Readiness> wait_readable(int fd, int wake, std::chrono::steady_clock::time_point deadline);

// Sends everything it can; a browser that went away is not an error worth reporting.
void send_ignoring_errors(int fd, std::string_view bytes);

} // namespace plenta::oauth
