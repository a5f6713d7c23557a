/*
 * Runs one server instance on the main loop: the constructor opens storage, the outbox and
 * real-time hub, loads the token signing secret and fills the router, and start() binds libsoup
 * handlers. Each /api/ request is dispatched inside a write batch, and its answer is paused and
 * held until flush_writes() commits the batch; real-time pushes made during a batch are queued the
 * same way. Slow work goes through deferred(), which runs it on a pool thread and then finishes
 * the answer back on the main loop. Access tokens are JWTs signed with the secret and checked
 * against the user's token version, while refresh tokens are kept only as digests.
 */
#include "app.h"

#include "passwords.h"
#include "timeutil.h"

#include <cstdio>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper bound in milliseconds on how long a started batch waits for the loop to go idle before the
// timer commits it anyway.
constexpr guint kMaxBatchWaitMs = 2;
// 30 days in milliseconds, 30 × 24 × 3600 × 1000 = 2,592,000,000, which is beyond a 32-bit int, so
// the arithmetic starts from a long long.
constexpr Millis kRefreshLifetimeMs = 30LL * 24 * 3600 * 1000;

// Joins with the platform separator through GLib and copies the result so the GLib string can be
// freed here.
std::string join_path(const std::string& dir, const char* name) {
    gchar* p = g_build_filename(dir.c_str(), name, nullptr);
    std::string out = p;
    g_free(p);
    return out;
}

} // namespace

// The order matters: libsodium must be ready before the secret is generated, the data directory
// must exist before the secret, database and outbox are placed in it, and the secret is loaded
// before the authenticator can run.
App::App(Config config) : m_config(std::move(config)) {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    passwords::set_strength(m_config.fast_password_hashing ? passwords::Strength::TestingOnly
                                                           : passwords::Strength::Interactive);
    // Also succeeds when the directory already exists; the 0700 mode only applies to directories
    // created here.
    if (g_mkdir_with_parents(m_config.data_dir.c_str(), 0700) != 0)
        throw std::runtime_error("cannot create the data directory " + m_config.data_dir);
    load_secret();
    m_storage = std::make_unique<Storage>(join_path(m_config.data_dir, "plenta.sqlite3"));
    m_outbox = std::make_unique<Outbox>(join_path(m_config.data_dir, "outbox"));
    m_realtime = std::make_unique<Realtime>(
        [this](Id user, SoupWebsocketConnection* c, const nlohmann::json& m) {
            on_socket_message(user, c, m);
        });
    m_router.set_authenticator([this](const std::string& token) { return authenticate(token); });
    add_account_routes(m_router, *this);
    add_catalog_routes(m_router, *this);
    add_tracking_routes(m_router, *this);
    add_edit_routes(m_router, *this);
    add_statistics_routes(m_router, *this);
}

App::~App() {
    stop();
    if (m_http_client)
        g_object_unref(m_http_client);
}

// Fills m_secret from the data directory's file, or creates that file on first start; any failure
// to open it for reading is taken as first start.
void App::load_secret() {
    std::string path = join_path(m_config.data_dir, "jwt-secret");
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // First start: make a fresh secret that only this user can read.
        randombytes_buf(m_secret.data(), m_secret.size());
        // O_EXCL makes creation fail if a file appeared or exists but could not be opened, so an
        // existing secret is never overwritten; the error then becomes the exception below.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 ||
            write(fd, m_secret.data(), m_secret.size()) != static_cast<ssize_t>(m_secret.size()) ||
            fsync(fd) != 0) {
            if (fd >= 0)
                close(fd);
            throw std::runtime_error("cannot write the token secret " + path);
        }
        close(fd);
        return;
    }
    struct stat st {};
    // Any group or other permission bit counts as too open, and the file is narrowed rather than
    // refused.
    if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        std::fprintf(stderr, "plenta-server: %s was readable by others; restricting it to 0600\n",
                     path.c_str());
        fchmod(fd, 0600);
    }
    // A single read of exactly the secret's size is expected; a shorter file aborts start-up.
    ssize_t n = read(fd, m_secret.data(), m_secret.size());
    close(fd);
    if (n != static_cast<ssize_t>(m_secret.size()))
        throw std::runtime_error("the token secret " + path +
                                 " is damaged; remove it to make a "
                                 "new one (this signs everyone out)");
}

// Created on first use and reused after that, with a 15 second timeout; the destructor releases
// it.
SoupSession* App::http_client() {
    if (!m_http_client)
        m_http_client = soup_session_new_with_options("timeout", 15, "user-agent",
                                                      "plenta-server/" PLENTA_VERSION, nullptr);
    return m_http_client;
}

// Access token times are in seconds, so with now = 1000 and access_token_seconds = 900 the token
// expires at 1900. The raw refresh token goes only to the client, and storage keeps its digest. An
// empty family starts a new family with a random id, and the refresh expiry is kept in
// milliseconds.
nlohmann::json App::issue_tokens(const User& user, const std::string& family) {
    long long now = timeutil::now_ms() / 1000;
    nlohmann::json payload = {{"token_type", "access"},
                              {"user_id", user.id},
                              {"ver", user.token_version},
                              {"iat", now},
                              {"exp", now + m_config.access_token_seconds},
                              {"jti", passwords::random_token(12)}};
    std::string refresh = passwords::random_token(32);
    m_storage->add_refresh_token(user.id, passwords::token_digest(refresh),
                                 family.empty() ? passwords::random_token(12) : family,
                                 timeutil::now_ms() + kRefreshLifetimeMs);
    return {{"access", jwt::sign(payload, m_secret)}, {"refresh", refresh}};
}

std::optional<Id> App::authenticate(const std::string& access_token) {
    auto payload = jwt::verify(access_token, m_secret, timeutil::now_ms() / 1000);
    // Requiring token_type "access" keeps any other signed payload from passing as an access
    // token.
    if (!payload || payload->value("token_type", "") != "access")
        return std::nullopt;
    auto uid = payload->find("user_id");
    auto ver = payload->find("ver");
    // Both claims are type-checked before get<> so that a malformed payload is rejected instead of
    // throwing.
    if (uid == payload->end() || !uid->is_number_integer() || ver == payload->end() ||
        !ver->is_number_integer())
        return std::nullopt;
    auto user = m_storage->find_user(uid->get<Id>());
    // A password change or reset raises the version and so ends every older access token.
    if (!user || user->token_version != ver->get<int64_t>())
        return std::nullopt;
    return user->id;
}

// Revoking refresh tokens stops new access tokens, bumping the version makes authenticate() reject
// the ones already issued, and closing sockets ends live connections.
void App::end_all_sessions(Id user_id) {
    m_storage->revoke_all_refresh_tokens(user_id, timeutil::now_ms());
    m_storage->bump_token_version(user_id);
    m_realtime->close_user(user_id);
}

namespace {

// One heap object per deferred request, created by deferred() and deleted by the main-loop
// callback after the answer is held.
struct Deferred {
    App* app;
    SoupServerMessage* message;
    std::function<void()> work;
    std::function<Response()> then;
    std::string label;
};

// Runs the answer builder: ApiError keeps its own status and body, and any other exception is
// logged with the "METHOD path" label and becomes a generic 500.
Response guarded(Deferred& d) {
    try {
        return d.then();
    } catch (const ApiError& e) {
        return Response::json(e.body(), e.status());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plenta-server: %s failed: %s\n", d.label.c_str(), e.what());
        return Response::json({{"detail", "Something went wrong on the server. Please try again."}},
                              500);
    }
}

} // namespace

// The pool is a function-level static, created on the first call and shared by every App, with two
// non-exclusive threads.
Response App::deferred(const Request& request, std::function<void()> work,
                       std::function<Response()> then) {
    // Two workers at most: each password hash takes 64 MiB, so a burst of sign-ins queues
    // instead of exhausting memory.
    static GThreadPool* pool = g_thread_pool_new(
        [](gpointer data, gpointer) {
            auto* d = static_cast<Deferred*>(data);
            try {
                d->work();
            } catch (...) {
                // then() sees the missing result and answers for it
            }
            // g_idle_add posts to the default main context, so `then`, the write batch and the
            // hold all run on the main loop thread.
            g_idle_add(
                [](gpointer p) -> gboolean {
                    auto* d = static_cast<Deferred*>(p);
                    // Starting a batch before `then` runs lets its writes join the group commit
                    // that releases this answer.
                    d->app->begin_writes();
                    http::apply(d->message, guarded(*d));
                    // already paused and referenced: the commit releases it
                    hold_answer(*d->app, d->message);
                    delete d;
                    return G_SOURCE_REMOVE;
                },
                d);
        },
        nullptr, 2, FALSE, nullptr);
    // The label reads like "POST /auth/login" and is used only in guarded()'s log line.
    auto* d = new Deferred{this, request.message, std::move(work), std::move(then),
                           request.method + " " + request.path};
    // The reference and the pause keep libsoup from finishing or freeing the message while the
    // worker runs; flush_writes() undoes both.
    g_object_ref(d->message);
    soup_server_message_pause(d->message);
    g_thread_pool_push(pool, d, nullptr);
    return Response::later();
}

// Takes over one reference and one pause of the message; flush_writes() drops both after the
// commit.
void hold_answer(App& app, SoupServerMessage* message) {
    app.m_held.push_back(message);
}

// begin_batch runs on every call, but only the first call of a batch schedules the flush, guarded
// by m_flush_scheduled.
void App::begin_writes() {
    m_storage->begin_batch();
    if (m_flush_scheduled)
        return;
    m_flush_scheduled = true;
    // Commit once the loop has nothing else to do, so every request already on its way lands
    // in this batch; under constant load the timer bounds the wait.
    auto flush = [](gpointer self) -> gboolean {
        static_cast<App*>(self)->flush_writes();
        return G_SOURCE_REMOVE;
    };
    m_flush_idle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, flush, this, nullptr);
    // The 2 ms timer runs at default priority, above the idle source, so a loop that never goes
    // idle still commits.
    m_flush_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kMaxBatchWaitMs, flush, this, nullptr);
}

// Called by whichever source fires first, and directly by stop().
void App::flush_writes() {
    m_flush_scheduled = false;
    // Whichever of the two fired, the other must not run for a later batch.
    if (m_flush_idle)
        g_source_remove(m_flush_idle);
    if (m_flush_timer)
        g_source_remove(m_flush_timer);
    m_flush_idle = m_flush_timer = 0;
    bool committed = true;
    try {
        m_storage->commit_batch();
    } catch (const std::exception& e) {
        committed = false;
        std::fprintf(stderr, "plenta-server: saving failed, %zu answers become errors: %s\n",
                     m_held.size(), e.what());
    }
    // Taking the vectors out first leaves the members empty before any message is released;
    // clear() makes the moved-from state definite.
    auto held = std::move(m_held);
    auto outgoing = std::move(m_outgoing);
    m_held.clear();
    m_outgoing.clear();
    for (auto* msg : held) {
        // If the commit failed, the answer already applied is replaced by a 500, so no client sees
        // success for writes that were not saved.
        if (!committed)
            http::apply(msg, Response::json({{"detail", "Something went wrong on the server. "
                                                        "Please try again."}},
                                            500));
        soup_server_message_unpause(msg);
        g_object_unref(msg);
    }
    // Queued pushes are only sent after a successful commit, but their connection references are
    // released in both cases.
    for (auto& o : outgoing) {
        if (committed) {
            if (o.only)
                Realtime::send(o.only, o.message);
            else
                m_realtime->push(o.user_id, o.message, o.except);
        }
        if (o.only)
            g_object_unref(o.only);
        if (o.except)
            g_object_unref(o.except);
    }
}

// Outside a batch the push goes out at once. Inside one it is queued, with a reference on `except`
// so the connection outlives the wait.
void App::push(Id user_id, const nlohmann::json& message, SoupWebsocketConnection* except) {
    if (!m_storage->in_batch()) {
        m_realtime->push(user_id, message, except);
        return;
    }
    if (except)
        g_object_ref(except);
    m_outgoing.push_back({user_id, message, except, nullptr});
}

// Same rule as push() for a reply to one connection; the reference taken here is dropped in
// flush_writes().
void App::send(SoupWebsocketConnection* connection, const nlohmann::json& message) {
    if (!m_storage->in_batch()) {
        Realtime::send(connection, message);
        return;
    }
    g_object_ref(connection);
    m_outgoing.push_back({0, message, nullptr, connection});
}

// Socket messages get their own batch, so their writes and replies are committed together. The
// error reply goes through send() and so also waits for the commit.
void App::on_socket_message(Id user_id, SoupWebsocketConnection* c, const nlohmann::json& m) {
    begin_writes();
    try {
        handle_tracking_socket_message(*this, user_id, c, m);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plenta-server: real-time message failed: %s\n", e.what());
        send(c, {{"type", "error"},
                 {"message", "The server could not handle that "
                             "message."}});
    }
}

// ---- HTTP plumbing ----

namespace {

std::string header(SoupServerMessage* msg, const char* name) {
    const char* v =
        soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
    return v ? v : "";
}

// Matches the scheme case-insensitively and needs at least one character after it: "bearer abc"
// gives "abc", while "Bearer " alone gives "".
std::string bearer_of(SoupServerMessage* msg) {
    std::string auth = header(msg, "Authorization");
    if (auth.size() > 7 && g_ascii_strncasecmp(auth.c_str(), "Bearer ", 7) == 0)
        return auth.substr(7);
    return "";
}

// Returns decoded query parameters, or an empty map when there is no query or it cannot be parsed.
std::map<std::string, std::string> query_of(SoupServerMessage* msg) {
    std::map<std::string, std::string> out;
    GUri* uri = soup_server_message_get_uri(msg);
    const char* q = g_uri_get_query(uri);
    if (!q)
        return out;
    GHashTable* params = g_uri_parse_params(q, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (!params)
        return out;
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, params);
    while (g_hash_table_iter_next(&it, &k, &v))
        out[static_cast<const char*>(k)] = static_cast<const char*>(v);
    g_hash_table_unref(params);
    return out;
}

} // namespace

// Runs once headers arrive, before the body. Chunked bodies are refused with 411 and bodies whose
// Content-Length exceeds the limit with 413, and both mark the connection to close.
void App::handle_early(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, void*) {
    SoupMessageHeaders* h = soup_server_message_get_request_headers(msg);
    goffset length = soup_message_headers_get_content_length(h);
    if (soup_message_headers_get_encoding(h) == SOUP_ENCODING_CHUNKED) {
        http::apply(msg, Response::json({{"detail", "Send the request body with a "
                                                    "Content-Length."}},
                                        411));
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                     "close");
    } else if (length > static_cast<goffset>(http::kMaxBodyBytes)) {
        http::apply(msg, Response::json({{"detail", "The request body is too large."}}, 413));
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Connection",
                                     "close");
    }
}

// Routes everything but the WebSocket path: OPTIONS gets 204 without routing, /api/... goes to the
// router, "/api" gets a fixed answer, and GET or HEAD may be served from web_root, with 404
// otherwise.
void App::handle_http(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                      void* self_ptr) {
    auto* self = static_cast<App*>(self_ptr);
    std::string method = soup_server_message_get_method(msg);
    std::string p = path ? path : "/";
    if (method == "OPTIONS") {
        Response r = Response::no_content();
        http::apply(msg, r);
        return;
    }
    if (p.rfind("/api/", 0) == 0) {
        Request req;
        req.method = method;
        // Strips "/api/", so "/api/users/me" becomes "users/me" for the router.
        req.path = p.substr(5);
        req.query = query_of(msg);
        req.bearer_token = bearer_of(msg);
        req.message = msg;
        SoupMessageBody* body = soup_server_message_get_request_body(msg);
        if (body) {
            GBytes* bytes = soup_message_body_flatten(body);
            gsize size = 0;
            auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            req.body.assign(data ? data : "", size);
            g_bytes_unref(bytes);
        }
        // The batch opens before dispatch so the route's writes are part of it.
        self->begin_writes();
        Response r = self->m_router.dispatch(req);
        // Answers marked deferred already hold their own reference and pause from deferred(), so
        // only immediate answers are held here.
        if (!r.deferred) {
            http::apply(msg, r);
            g_object_ref(msg);
            soup_server_message_pause(msg);
            hold_answer(*self, msg);
        }
        return;
    }
    if (p == "/api") {
        http::apply(msg, Response::json({{"detail", "Plenta API"}}));
        return;
    }
    if (!self->m_config.web_root.empty() && (method == "GET" || method == "HEAD") &&
        serve_static(self->m_config.web_root, msg, p))
        return;
    http::apply(msg, Response::json({{"detail", "Not found."}}, 404));
}

// Plain handler on the handshake request: setting 401 here stops the upgrade before handle_socket
// runs.
void App::handle_socket_check(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                              void* self_ptr) {
    auto* self = static_cast<App*>(self_ptr);
    auto query = query_of(msg);
    auto it = query.find("token");
    if (it == query.end() || !self->authenticate(it->second)) {
        http::apply(msg, Response::json({{"detail", "A valid access token is required."}}, 401));
        return;
    }
    // Leaving the status unset lets the WebSocket handshake go ahead.
}

void App::handle_socket(SoupServer*, SoupServerMessage* msg, const char*,
                        SoupWebsocketConnection* connection, void* self_ptr) {
    auto* self = static_cast<App*>(self_ptr);
    auto query = query_of(msg);
    // The token is checked again, and a missing one looks up as an empty string.
    auto user = self->authenticate(query["token"]);
    if (!user) {
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION,
                                        "invalid token");
        return;
    }
    self->m_realtime->add(*user, connection);
}

// The early handler and the general handler cover every path, and the two /ws/time-tracking
// handlers take the handshake.
std::string App::start() {
    m_server = soup_server_new("server-header", "plenta-server", nullptr);
    soup_server_add_early_handler(m_server, nullptr, handle_early, this, nullptr);
    soup_server_add_handler(m_server, nullptr, handle_http, this, nullptr);
    soup_server_add_handler(m_server, "/ws/time-tracking", handle_socket_check, this, nullptr);
    soup_server_add_websocket_handler(m_server, "/ws/time-tracking", nullptr, nullptr,
                                      handle_socket, this, nullptr);

    GInetAddress* address = g_inet_address_new_from_string(m_config.listen_host.c_str());
    // Only numeric addresses parse, so "localhost" is the single name accepted and maps to IPv4
    // loopback.
    if (!address && m_config.listen_host == "localhost")
        address = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    if (!address)
        throw std::runtime_error("--listen needs a numeric address, got " + m_config.listen_host);
    GSocketAddress* socket_address =
        g_inet_socket_address_new(address, static_cast<guint16>(m_config.listen_port));
    g_object_unref(address);
    GError* error = nullptr;
    gboolean ok = soup_server_listen(m_server, socket_address, SoupServerListenOptions(0), &error);
    g_object_unref(socket_address);
    if (!ok) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("cannot listen on " + m_config.listen_host + ":" +
                                 std::to_string(m_config.listen_port) + ": " + message);
    }
    GSList* uris = soup_server_get_uris(m_server);
    int port = m_config.listen_port;
    // The port is read back from the bound URI, so a configured port 0 reports the port actually
    // chosen.
    if (uris)
        port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    std::string host = m_config.listen_host.find(':') != std::string::npos
                           ? "[" + m_config.listen_host + "]"
                           : m_config.listen_host;
    std::string base = "http://" + host + ":" + std::to_string(port);
    m_public_url = m_config.public_url.empty() ? base : m_config.public_url;
    return base;
}

// Commits any open batch first so held answers and queued pushes are released, then closes
// sockets, drops the server and checkpoints storage. The destructor calls it again, and resetting
// m_server keeps the server from being released twice.
void App::stop() {
    if (m_storage && m_storage->in_batch())
        flush_writes();
    if (m_realtime)
        m_realtime->close_all();
    if (m_server) {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
        m_server = nullptr;
    }
    if (m_storage)
        m_storage->checkpoint();
}
