/*
 * Calls outside services over HTTP with libsoup: it swaps an OAuth authorisation code for an ID
 * token and checks that token's claims, and it asks a captcha service whether a token passes. Both
 * callers put their form fields in a GHashTable that borrows the strings, and hand it to
 * post_form. post_form opens a fresh session with a 15-second timeout, posts the form, and returns
 * the answer only when it parses as a JSON object. The HTTP status comes back separately through a
 * pointer, and callers release the table right after the call.
 */
#include "providers.h"

#include "jwt.h"
#include "timeutil.h"

#include <algorithm>
#include <cstdio>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

namespace providers {
namespace {

// POSTs a form and parses the JSON answer; nullopt on any failure (logged without secrets).
std::optional<nlohmann::json> post_form(const std::string& url, GHashTable* fields, int* status) {
    // A new session is made for each request and released before returning, so no connection state
    // is kept between calls.
    SoupSession* session = soup_session_new_with_options("timeout", 15, nullptr);
    SoupMessage* msg =
        soup_message_new_from_encoded_form("POST", url.c_str(), soup_form_encode_hash(fields));
    std::optional<nlohmann::json> out;
    if (!msg) {
        std::fprintf(stderr, "plenta-server: provider address is not a URL: %s\n", url.c_str());
        g_object_unref(session);
        return out;
    }
    soup_message_headers_replace(soup_message_get_request_headers(msg), "Accept",
                                 "application/json");
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read(session, msg, nullptr, &error);
    *status = static_cast<int>(soup_message_get_status(msg));
    if (!body) {
        std::fprintf(stderr, "plenta-server: request to %s failed: %s\n", url.c_str(),
                     error ? error->message : "unknown error");
        g_clear_error(&error);
    } else {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        // Parsing with exceptions turned off makes invalid JSON come back as a discarded value
        // instead of throwing, and the answer counts only if it is an object.
        auto parsed = nlohmann::json::parse(data, data + size, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object())
            out = parsed;
        g_bytes_unref(body);
    }
    g_object_unref(msg);
    g_object_unref(session);
    return out;
}

} // namespace

std::variant<Identity, std::string> exchange_code(const ProviderConfig& provider,
                                                  const std::string& code,
                                                  const std::string& redirect_uri) {
    // The table has no destroy functions and stores the c_str pointers directly, so code,
    // redirect_uri and provider must outlive the post_form call.
    GHashTable* fields = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(fields, const_cast<char*>("grant_type"),
                        const_cast<char*>("authorization_code"));
    g_hash_table_insert(fields, const_cast<char*>("code"), const_cast<char*>(code.c_str()));
    g_hash_table_insert(fields, const_cast<char*>("redirect_uri"),
                        const_cast<char*>(redirect_uri.c_str()));
    g_hash_table_insert(fields, const_cast<char*>("client_id"),
                        const_cast<char*>(provider.client_id.c_str()));
    g_hash_table_insert(fields, const_cast<char*>("client_secret"),
                        const_cast<char*>(provider.client_secret.c_str()));
    int status = 0;
    auto answer = post_form(provider.token_url, fields, &status);
    g_hash_table_unref(fields);
    if (!answer)
        return std::string("The sign-in provider could not be reached. Please try again.");
    // A non-2xx status and a missing or non-string id_token get the same message for the user;
    // only the status is logged.
    if (status < 200 || status >= 300 || !answer->contains("id_token") ||
        !(*answer)["id_token"].is_string()) {
        std::fprintf(stderr, "plenta-server: provider refused the code (status %d)\n", status);
        return std::string("The sign-in provider did not accept this sign-in. Please try again.");
    }
    std::string id_token = (*answer)["id_token"].get<std::string>();
    // Splits the compact token at its first two dots and decodes the middle segment, which holds
    // the claims; for example "h.p.s" yields "p". A token with fewer than two dots is refused.
    auto first = id_token.find('.');
    auto second = first == std::string::npos ? first : id_token.find('.', first + 1);
    if (second == std::string::npos)
        return std::string("The sign-in provider answered with an unreadable identity.");
    auto payload_text = jwt::base64url_decode(id_token.substr(first + 1, second - first - 1));
    auto claims =
        payload_text ? nlohmann::json::parse(*payload_text, nullptr, false) : nlohmann::json();
    if (!claims.is_object())
        return std::string("The sign-in provider answered with an unreadable identity.");

    auto aud = claims.value("aud", nlohmann::json());
    // aud may be a single string or an array; the check passes only if it equals or contains
    // client_id, and any other type fails.
    bool audience_ok = aud.is_string() ? aud.get<std::string>() == provider.client_id
                       : aud.is_array()
                           ? std::find(aud.begin(), aud.end(), provider.client_id) != aud.end()
                           : false;
    // exp is in seconds and is compared with the current time in seconds; a missing exp reads as 0
    // and counts as expired.
    long long exp = claims.value("exp", 0LL);
    if (!audience_ok || exp <= timeutil::now_ms() / 1000)
        return std::string("The sign-in provider's identity is not meant for this server.");
    // The issuer is checked only when the provider configuration names one.
    if (!provider.issuer.empty() && claims.value("iss", "") != provider.issuer)
        return std::string("The sign-in provider's identity is not meant for this server.");

    Identity id;
    auto sub = claims.value("sub", nlohmann::json());
    id.subject = sub.is_string() ? sub.get<std::string>() : "";
    id.email = claims.value("email", "");
    auto verified = claims.value("email_verified", nlohmann::json());
    // email_verified is accepted as the boolean true or the string "true"; any other value leaves
    // it false.
    id.email_verified = (verified.is_boolean() && verified.get<bool>()) ||
                        (verified.is_string() && verified.get<std::string>() == "true");
    id.name = claims.value("name", "");
    // An identity needs both a subject and an e-mail address, since without them no account can be
    // matched.
    if (id.subject.empty() || id.email.empty())
        return std::string("The sign-in provider did not share an e-mail address.");
    return id;
}

bool captcha_passes(const std::string& verify_url, const std::string& secret,
                    const std::string& token) {
    GHashTable* fields = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(fields, const_cast<char*>("secret"), const_cast<char*>(secret.c_str()));
    g_hash_table_insert(fields, const_cast<char*>("response"), const_cast<char*>(token.c_str()));
    int status = 0;
    auto answer = post_form(verify_url, fields, &status);
    g_hash_table_unref(fields);
    // Passes only when the answer parsed as an object, the status is exactly 200, and success is
    // true.
    return answer && status == 200 && answer->value("success", false) == true;
}

} // namespace providers
