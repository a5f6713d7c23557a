#pragma once

#include "config.h"

#include <optional>
#include <string>
#include <variant>

// Provider sign-in and captcha checks. These block on the network, so they run on a worker
// thread (App::deferred), each with its own HTTP session.
namespace providers {

struct Identity {
    std::string subject;
    std::string email;
    bool email_verified = false;
    std::string name;
};

// Exchanges an authorisation code at the provider's token endpoint and reads the identity
// from the ID token it returns. The ID token comes straight from the token endpoint, so its
// issuer is the endpoint we called; audience and expiry are still checked.
// On failure returns a sentence for the user.
std::variant<Identity, std::string> exchange_code(const ProviderConfig& provider,
                                                  const std::string& code,
                                                  const std::string& redirect_uri);

// True when the captcha service accepts the token.
bool captcha_passes(const std::string& verify_url, const std::string& secret,
                    const std::string& token);

} // namespace providers
