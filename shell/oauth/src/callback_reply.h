#pragma once

#include "oauth/oauth_state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plenta::oauth {

// What one browser request to the listener decides: the wait's result and the bytes to send
// back (nothing when the request carried neither a code nor an error).
struct CallbackReply {
    Result<CallbackResult> result;
    std::string response;
};

CallbackReply reply_to_callback(std::string_view request, std::uint16_t port);

std::string escape_html(std::string_view text);

} // namespace plenta::oauth
