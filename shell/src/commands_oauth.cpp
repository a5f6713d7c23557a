// The sign-in commands: the loopback listener for providers that redirect to 127.0.0.1, and
// the sign-in window for providers that redirect to the web site.
#include "core/commands.h"
#include "core/dispatch.h"
#include "core/host.h"
#include "oauth/oauth_state.h"

#include <glib.h>
#include <memory>
#include <optional>
#include <string>

namespace plenta {

namespace {

constexpr int kSignInWindowWidth = 500;
constexpr int kSignInWindowHeight = 700;
constexpr const char* kRedirectEvent = "oauth-webview-callback";

// The parse error's text when `url` is not an absolute address.
std::optional<std::string> address_error(const std::string& url) {
    GError* error = nullptr;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
    if (uri) {
        g_uri_unref(uri);
        return std::nullopt;
    }
    std::string text = error ? error->message : "invalid address: " + url;
    g_clear_error(&error);
    return text;
}

CommandResult start_server(oauth::OAuthState& state) {
    auto port = state.start_server();
    if (!port)
        return CommandResult::error(port.error());
    return CommandResult::ok(*port);
}

void wait_for_callback(oauth::OAuthState& state, Reply reply) {
    // The wait blocks on a thread of its own; the reply finds its way to the GUI thread.
    state.wait_for_callback(
        [reply = std::move(reply)](oauth::Result<oauth::CallbackResult> result) {
            if (!result) {
                reply(CommandResult::error(result.error()));
                return;
            }
            // The object keeps its members sorted, which is the order the interface expects.
            Json answer = Json::object();
            answer["code"] = result->code;
            answer["redirect_uri"] = result->redirect_uri;
            reply(CommandResult::ok(std::move(answer)));
        });
}

// Lets the provider's pages load, and stops the window at the redirect address: the page there
// is never loaded, every window hears the full address and the sign-in window closes.
NavigationHook stop_at_redirect(ShellHost* host, std::string prefix, std::string label) {
    return [host, prefix = std::move(prefix), label = std::move(label)](const std::string& uri) {
        if (!uri.starts_with(prefix))
            return NavigationVerdict::Allow;
        host->emit(kRedirectEvent, uri, std::nullopt);
        // Not from inside the web view's own policy callback.
        run_on_gui([host, label] { host->close_window(label); });
        return NavigationVerdict::Block;
    };
}

void open_sign_in_window(const CommandCall& call, Reply reply) {
    std::string url = call.args["url"].get<std::string>();
    if (auto error = address_error(url)) {
        reply(CommandResult::error(*error));
        return;
    }
    RemoteWindowSpec spec;
    spec.label = call.args["label"].get<std::string>();
    spec.title = call.args["title"].get<std::string>();
    spec.url = std::move(url);
    spec.width = kSignInWindowWidth;
    spec.height = kSignInWindowHeight;
    std::string prefix = call.args["redirectPrefix"].get<std::string>();
    run_on_gui([host = call.host, spec = std::move(spec), prefix = std::move(prefix),
                reply = std::move(reply)] {
        auto error = host->open_remote_window(spec, stop_at_redirect(host, prefix, spec.label));
        reply(error ? CommandResult::error(*error) : CommandResult::ok());
    });
}

} // namespace

bool register_oauth_commands(CommandTable& table) {
    // Lives as long as the command table, which is as long as the application.
    auto state = std::make_shared<oauth::OAuthState>();
    bool ok = true;
    ok &= table.add("start_oauth_server", {},
                    [state](const CommandCall&) { return start_server(*state); });
    ok &= table.add_async("wait_for_oauth_callback", {}, [state](CommandCall, Reply reply) {
        wait_for_callback(*state, std::move(reply));
    });
    ok &= table.add_async(
        "open_oauth_webview",
        {{"url", ArgType::String},
         {"redirectPrefix", ArgType::String},
         {"label", ArgType::String},
         {"title", ArgType::String}},
        [](CommandCall call, Reply reply) { open_sign_in_window(call, std::move(reply)); });
    return ok;
}

} // namespace plenta
