#pragma once

#include "oauth/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace plenta::oauth {

inline constexpr std::uint16_t kLoopbackPort = 21849;
// A browser that never comes back would otherwise hold the port until the program ends.
inline constexpr std::chrono::milliseconds kDefaultWaitTimeout = std::chrono::minutes(5);
inline constexpr std::string_view kLockFailure = "poisoned lock: another task failed inside";

struct CallbackResult {
    std::string code;
    std::string redirect_uri;
};

struct OAuthConfig {
    // Only tests choose another port; the product always listens on kLoopbackPort.
    std::uint16_t port = kLoopbackPort;
    std::chrono::milliseconds wait_timeout = kDefaultWaitTimeout;
};

// The loopback sign-in listener: at most one listening socket, shared by the GUI thread that
// opens it and the waiting thread that serves one browser request on it.
class OAuthState {
  public:
    explicit OAuthState(OAuthConfig config = {});
    ~OAuthState();
    OAuthState(const OAuthState&) = delete;
    OAuthState& operator=(const OAuthState&) = delete;
    OAuthState(OAuthState&&) = delete;
    OAuthState& operator=(OAuthState&&) = delete;

    // Opens the listener and answers its port. Closes a listener left by an earlier start, and
    // cancels a wait still blocked on one, so that a new sign-in attempt can always bind.
    Result<std::uint16_t> start_server();

    using WaitDone = std::function<void(Result<CallbackResult>)>;

    // Takes the listener and serves exactly one connection on a thread of its own. Returns at
    // once; `done` runs exactly once, on that thread, or before returning when no wait could
    // begin. A wait that a new start cancels, or that runs past the time-out, fails with a text
    // containing "OAuth error".
    void wait_for_callback(WaitDone done);

    // The same wait for a caller that may block until it ends.
    Result<CallbackResult> wait_for_callback_blocking();

  private:
    friend struct OAuthStateTestPeer;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace plenta::oauth
