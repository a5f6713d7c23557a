#pragma once

#include "fd.h"
#include "guarded.h"
#include "oauth/oauth_state.h"
#include "pending_wait.h"

#include <memory>
#include <optional>

namespace plenta::oauth {

struct OAuthState::Impl {
    struct Held {
        // Opened by the last start and not yet taken by a wait.
        std::optional<Fd> listener;
        // The last wait, so that a new start can cancel it while it still blocks.
        std::shared_ptr<PendingWait> wait;
    };

    OAuthConfig config;
    Guarded<Held> held;
};

} // namespace plenta::oauth
