/*
 * Builds API responses and routes requests to handlers. Router::add splits each pattern into path
 * segments once. dispatch splits the request path the same way, runs the first registered route
 * whose segments and method both match, and checks the bearer token through the authenticator for
 * signed-in routes. It also turns every thrown error into a JSON answer. http::apply writes a
 * Response onto a libsoup message with CORS and no-store headers, and http::finish does the same
 * for a deferred answer before resuming and releasing the message.
 */
#include "http.h"

#include <cstdio>
#include <libsoup/soup.h>

Response Response::json(const nlohmann::json& value, int status) {
    Response r;
    r.status = status;
    // Compact output; invalid UTF-8 inside strings becomes U+FFFD instead of making dump throw.
    r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

Response Response::no_content() {
    Response r;
    r.status = 204;
    // An empty content type makes apply send no body at all.
    r.content_type.clear();
    return r;
}

Response Response::later() {
    Response r;
    r.deferred = true;
    return r;
}

namespace http {

void add_cors_headers(SoupServerMessage* message) {
    SoupMessageHeaders* h = soup_server_message_get_response_headers(message);
    // Bearer tokens only, never cookies: any origin may call.
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", "*");
    soup_message_headers_replace(h, "Access-Control-Allow-Methods",
                                 "GET, POST, PATCH, PUT, DELETE, OPTIONS");
    soup_message_headers_replace(h, "Access-Control-Allow-Headers",
                                 "Content-Type, Authorization, X-Client-Type, X-Client-Version");
    // Browsers may cache the preflight answer for 86400 seconds, one day.
    soup_message_headers_replace(h, "Access-Control-Max-Age", "86400");
    // Browsers ask before a page from elsewhere may reach a server on this machine.
    if (soup_message_headers_get_one(soup_server_message_get_request_headers(message),
                                     "Access-Control-Request-Private-Network"))
        soup_message_headers_replace(h, "Access-Control-Allow-Private-Network", "true");
}

void apply(SoupServerMessage* message, const Response& response) {
    add_cors_headers(message);
    SoupMessageHeaders* h = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(h, "Cache-Control", "no-store");
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    // Both cases send an empty body, so a 204 never carries JSON.
    if (response.status == 204 || response.content_type.empty()) {
        soup_server_message_set_response(message, nullptr, SOUP_MEMORY_STATIC, nullptr, 0);
        return;
    }
    // The body is copied, so the Response may be destroyed as soon as this returns.
    soup_server_message_set_response(message, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
}

// Headers and body must be set before unpausing, because libsoup resumes sending once the message
// is unpaused; the unref drops a reference that the caller must hold on the paused message.
void finish(SoupServerMessage* message, const Response& response) {
    apply(message, response);
    soup_server_message_unpause(message);
    g_object_unref(message);
}

} // namespace http

namespace {

// Empty segments are kept: "areas/3/" gives "areas", "3" and "", so a pattern and a path must
// agree on the trailing slash; an empty path gives a single empty segment.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            out.push_back(path.substr(start));
            break;
        }
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

std::optional<int64_t> positive_id(const std::string& text) {
    // The 15-digit cap keeps v below 10^15, far from int64 overflow; leading zeros pass, so "007"
    // yields 7, while "0" is refused below.
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v <= 0)
        return std::nullopt;
    return v;
}

} // namespace

void Router::add(const std::string& method, const std::string& pattern, Access access,
                 Handler handler) {
    // Routes keep their registration order, and dispatch takes the first one that matches.
    m_routes.push_back({method, split_path(pattern), access, std::move(handler)});
}

Response Router::dispatch(Request& request) const {
    auto segments = split_path(request.path);
    // Set when any route fits the path, so a wrong method answers 405 rather than 404.
    bool path_matched = false;
    for (const auto& route : m_routes) {
        if (route.segments.size() != segments.size())
            continue;
        std::vector<int64_t> ids;
        bool ok = true;
        for (size_t i = 0; i < segments.size() && ok; ++i) {
            if (route.segments[i] == "{id}") {
                auto id = positive_id(segments[i]);
                ok = id.has_value();
                if (ok)
                    ids.push_back(*id);
            } else {
                ok = route.segments[i] == segments[i];
            }
        }
        if (!ok)
            continue;
        path_matched = true;
        if (route.method != request.method)
            continue;
        // Only the route that is actually run fills ids, in path order.
        request.ids = ids;
        try {
            Context ctx;
            if (route.access == Access::SignedIn) {
                // An empty token skips the authenticator, and the two failures get different
                // messages.
                auto user = request.bearer_token.empty() ? std::nullopt
                                                         : m_authenticate(request.bearer_token);
                if (!user)
                    return Response::json(
                        {{"detail", request.bearer_token.empty()
                                        ? "Authentication credentials were not provided."
                                        : "Your session has expired. Please sign in again."}},
                        401);
                ctx.user_id = *user;
            }
            return route.handler(ctx, request);
        } catch (const ApiError& e) {
            return Response::json(e.body(), e.status());
        } catch (const std::exception& e) {
            // Details go only to the log; the client gets a generic 500.
            std::fprintf(stderr, "plenta-server: %s %s failed: %s\n", request.method.c_str(),
                         request.path.c_str(), e.what());
            return Response::json({{"detail", "Something went wrong on the server. Please try "
                                              "again."}},
                                  500);
        }
    }
    if (path_matched)
        return Response::json({{"detail", "This method is not allowed here."}}, 405);
    return Response::json({{"detail", "Not found."}}, 404);
}
