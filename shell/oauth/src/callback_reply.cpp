/*
 * Turns one browser request to the loopback listener into the wait's result and the bytes to
 * answer with: a provider error gives the failure page, a code gives the success page, and
 * anything else gives no reply at all.
 */
#include "callback_reply.h"

#include "oauth/query.h"

namespace plenta::oauth {
namespace {

constexpr std::string_view kHeader = "HTTP/1.1 200 OK\r\n"
                                     "Content-Type: text/html; charset=utf-8\r\n"
                                     "Connection: close\r\n"
                                     "\r\n";

constexpr std::string_view kSuccessPage =
    "<html><body style='font-family:system-ui;text-align:center;padding-top:50px'>"
    "<h2>Authentication successful!</h2><p>You can close this tab and return to Plenta.</p>"
    "<script>window.close()</script></body></html>";

constexpr std::string_view kFailurePageStart =
    "<html><body style='font-family:system-ui;text-align:center;padding-top:50px'>"
    "<h2>Authentication failed</h2><p>";
constexpr std::string_view kFailurePageEnd = "</p><p>You can close this tab.</p></body></html>";

} // namespace

// Replaces the five characters that could open markup or end an attribute, so provider text shows
// as plain text inside the failure page.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

CallbackReply reply_to_callback(std::string_view request, std::uint16_t port) {
    // The error parameter is looked at before the code, so a request carrying both is treated as a
    // failure.
    if (auto error = extract_query_param(request, "error")) {
        auto description = extract_query_param(request, "error_description");
        // The description wins when present:
        // "error=access_denied&error_description=User+cancelled" shows and rejects with "User
        // cancelled".
        const std::string& message = description ? *description : *error;
        std::string page = std::string(kHeader);
        page += kFailurePageStart;
        page += escape_html(message);
        page += kFailurePageEnd;
        // The rejection carries the decoded text unescaped; only the page gets the HTML-escaped
        // form.
        return {Failure{"OAuth error: " + message}, std::move(page)};
    }
    auto code = extract_query_param(request, "code");
    // The empty response tells the caller to send nothing back to the browser.
    if (!code)
        return {Failure{"No authorization code in callback"}, {}};
    return {CallbackResult{std::move(*code), "http://localhost:" + std::to_string(port)},
            std::string(kHeader) + std::string(kSuccessPage)};
}

} // namespace plenta::oauth
