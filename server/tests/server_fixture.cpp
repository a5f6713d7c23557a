/*
 * Implements the test harness. ServerProcess starts the server binary in a new temporary
 * directory, reads its listening URL from the first stdout line, and later stops it and removes
 * the directory. Client sends JSON requests through a libsoup session and returns status, text,
 * parsed body and headers. Socket opens a websocket and queues incoming messages, which only
 * arrive while wait_until iterates the default GLib main context. ApiTest starts one server per
 * suite, gives each test a fresh Client, and offers helpers that sign up users and create
 * activities and areas.
 */
#include "server_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened yields an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

// Names match case-insensitively and the first match wins; a missing header gives "", the same as
// an empty value.
std::string HttpResult::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (g_ascii_strcasecmp(k.c_str(), name.c_str()) == 0)
            return v;
    return "";
}

// Port 0 lets the system choose a free port, which is why spawn reads the URL from the server's
// output. Extra arguments follow the defaults.
ServerProcess::ServerProcess(std::vector<std::string> extra_args) {
    gchar* dir = g_dir_make_tmp("plenta-server-test-XXXXXX", nullptr);
    m_dir = dir;
    g_free(dir);
    m_data_dir = m_dir + "/data";
    m_log_path = m_dir + "/server.log";
    m_args = {PLENTA_SERVER_BIN, "--listen", "127.0.0.1:0",
              "--data-dir",      m_data_dir, "--insecure-fast-password-hashing"};
    m_args.insert(m_args.end(), extra_args.begin(), extra_args.end());
    spawn();
}

// Same arguments and data directory, so stored data survives the restart; g_clear_object nulls
// m_process before the new spawn.
void ServerProcess::restart() {
    stop();
    g_clear_object(&m_process);
    spawn();
}

void ServerProcess::spawn() {
    // spawnv needs a null-terminated argv; the pointers stay valid because m_args owns the
    // strings.
    std::vector<const char*> argv;
    for (auto& a : m_args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    // Appends, so a restart keeps the earlier log.
    int log_fd = ::open(m_log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The launcher takes ownership of log_fd and hands it to the child as stderr.
    g_subprocess_launcher_take_stderr_fd(launcher, log_fd);
    GError* error = nullptr;
    m_process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!m_process)
        throw std::runtime_error(std::string("cannot start plenta-server: ") + error->message);

    // The server prints its address once it accepts connections.
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_process));
    // Blocks until the first line or end of output; a server that dies first gives null, then
    // empty text, and the error includes the log.
    gchar* line = g_data_input_stream_read_line_utf8(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    std::string text = line ? line : "";
    g_free(line);
    auto at = text.find("http://");
    if (at == std::string::npos)
        throw std::runtime_error("plenta-server did not start: " + log());
    m_url = text.substr(at);
}

ServerProcess::~ServerProcess() {
    if (m_process) {
        stop();
        g_object_unref(m_process);
    }
    // The directory is removed through the shell; a failure is only reported, not thrown.
    std::string cmd = "rm -rf '" + m_dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", m_dir.c_str());
}

std::string ServerProcess::log() const {
    return slurp(m_log_path);
}

// Sends SIGTERM only while the process still runs, then waits. Returns the exit status after a
// normal exit and -1 after a signal or with no process.
int ServerProcess::stop() {
    if (!m_process)
        return -1;
    if (!g_subprocess_get_if_exited(m_process) && !g_subprocess_get_if_signaled(m_process)) {
        g_subprocess_send_signal(m_process, SIGTERM);
        g_subprocess_wait(m_process, nullptr, nullptr);
    }
    return g_subprocess_get_if_exited(m_process) ? g_subprocess_get_exit_status(m_process) : -1;
}

Client::Client(std::string base_url) : m_base(std::move(base_url)) {
    // Each request gives up after 20 seconds.
    m_session = soup_session_new_with_options("timeout", 20, nullptr);
}

Client::~Client() {
    g_object_unref(m_session);
}

HttpResult Client::request(const std::string& method, const std::string& path,
                           const std::string& body, const std::string& token,
                           const std::vector<std::pair<std::string, std::string>>& headers) {
    // Paths starting with "/" are used as given; others get "/api/" in front, so "statistics/?x"
    // becomes base + "/api/statistics/?x".
    std::string url = m_base + (path.rfind("/", 0) == 0 ? path : "/api/" + path);
    SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
    if (!msg)
        throw std::runtime_error("bad url " + url);
    SoupMessageHeaders* h = soup_message_get_request_headers(msg);
    if (!token.empty())
        soup_message_headers_replace(h, "Authorization", ("Bearer " + token).c_str());
    // Extra headers are applied after the token and replace same-named ones, including
    // Authorization.
    for (const auto& [k, v] : headers)
        soup_message_headers_replace(h, k.c_str(), v.c_str());
    if (!body.empty()) {
        GBytes* bytes = g_bytes_new(body.data(), body.size());
        soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
        g_bytes_unref(bytes);
    }
    GError* error = nullptr;
    // The call is synchronous. body is set only when the answer text parses as JSON; otherwise it
    // keeps its default value.
    GBytes* answer = soup_session_send_and_read(m_session, msg, nullptr, &error);
    HttpResult r;
    r.status = static_cast<int>(soup_message_get_status(msg));
    if (answer) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
        r.text.assign(data ? data : "", size);
        g_bytes_unref(answer);
        auto parsed = json::parse(r.text, nullptr, false);
        if (!parsed.is_discarded())
            r.body = parsed;
    } else {
        // Without an answer, text carries the transport error message instead.
        r.text = error ? error->message : "";
        g_clear_error(&error);
    }
    SoupMessageHeadersIter it;
    const char *name, *value;
    soup_message_headers_iter_init(&it, soup_message_get_response_headers(msg));
    while (soup_message_headers_iter_next(&it, &name, &value))
        r.headers.push_back({name, value});
    g_object_unref(msg);
    return r;
}

// Each round runs one pending GLib event without blocking and sleeps 2 ms when there was none.
// done is tested before the deadline, so a condition met at the last moment still counts. Returns
// false only once the deadline has passed with done still false.
bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::unique_ptr<Socket> Socket::open(const std::string& server_url, const std::string& token,
                                     int* status) {
    std::string url = "ws" + server_url.substr(4) + "/ws/time-tracking/?token=" + token;
    SoupSession* session = soup_session_new();
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    struct State {
        bool done = false;
        SoupWebsocketConnection* connection = nullptr;
    } state;
    // The callback stores the result in state, which lives on this stack frame.
    soup_session_websocket_connect_async(
        session, msg, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<State*>(data);
            s->connection =
                soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
            s->done = true;
        },
        &state);
    // Up to five seconds. The handshake's HTTP status is reported whether or not it succeeded.
    wait_until([&] { return state.done; }, 5000);
    if (status)
        *status = static_cast<int>(soup_message_get_status(msg));
    g_object_unref(msg);
    g_object_unref(session);
    if (!state.connection)
        return nullptr;
    auto socket = std::unique_ptr<Socket>(new Socket());
    socket->m_connection = state.connection;
    // The handler is bound to this Socket; the destructor disconnects it by that pointer before
    // the object goes away.
    g_signal_connect(state.connection, "message", G_CALLBACK(on_message), socket.get());
    return socket;
}

Socket::~Socket() {
    if (m_connection) {
        g_signal_handlers_disconnect_by_data(m_connection, this);
        // Closes only an open connection and waits up to a second for the close to finish.
        if (soup_websocket_connection_get_state(m_connection) == SOUP_WEBSOCKET_STATE_OPEN) {
            soup_websocket_connection_close(m_connection, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
            wait_until(
                [&] {
                    return soup_websocket_connection_get_state(m_connection) ==
                           SOUP_WEBSOCKET_STATE_CLOSED;
                },
                1000);
        }
        g_object_unref(m_connection);
    }
}

// Text that is not valid JSON is still queued, as a discarded value rather than being dropped.
void Socket::on_message(SoupWebsocketConnection*, int, void* bytes, void* self) {
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(bytes), &size));
    static_cast<Socket*>(self)->m_inbox.push_back(json::parse(data, data + size, nullptr, false));
}

void Socket::send(const json& message) {
    soup_websocket_connection_send_text(m_connection, message.dump().c_str());
}

// Messages come out in arrival order; null means none arrived within the timeout.
json Socket::next(int timeout_ms) {
    if (!wait_until([&] { return !m_inbox.empty(); }, timeout_ms))
        return nullptr;
    json m = m_inbox.front();
    m_inbox.erase(m_inbox.begin());
    return m;
}

// Messages of other types are consumed and dropped. Each wait gets the time left, at least 1 ms,
// so the whole call stays within timeout_ms.
json Socket::next_of(const std::string& type, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        json m = next(static_cast<int>(std::max<long long>(left, 1)));
        if (m.is_null())
            return nullptr;
        if (m.value("type", "") == type)
            return m;
    }
    return nullptr;
}

// True when nothing arrived within ms; a message that does arrive stays queued.
bool Socket::quiet_for(int ms) {
    return !wait_until([&] { return !m_inbox.empty(); }, ms);
}

bool Socket::closed() const {
    return soup_websocket_connection_get_state(m_connection) == SOUP_WEBSOCKET_STATE_CLOSED;
}

// One server is shared by all tests of a suite; every account and entry from earlier tests stays
// in it.
ServerProcess* ApiTest::server = nullptr;

void ApiTest::SetUpTestSuite() {
    server = new ServerProcess();
}

void ApiTest::TearDownTestSuite() {
    delete server;
    server = nullptr;
}

// A fresh Client per test keeps each test's session separate.
void ApiTest::SetUp() {
    api = std::make_unique<Client>(server->url());
}

// The counter is shared by every fixture in the process, and this fixture's address is mixed in,
// so each sign-up gets a new email such as "user3-…".
Account ApiTest::sign_up(const std::string& timezone) {
    static int counter = 0;
    Account a;
    a.email = "user" + std::to_string(++counter) + "-" +
              std::to_string(reinterpret_cast<uintptr_t>(this) % 100000) + "@example.com";
    a.password = "password-" + std::to_string(counter);
    auto r = api->post("auth/signup/", {{"email", a.email},
                                        {"password", a.password},
                                        {"password_confirm", a.password},
                                        {"timezone", timezone},
                                        {"registration_source", "linux"}});
    if (r.status != 201)
        throw std::runtime_error("sign-up failed: " + r.text);
    // The tokens are kept so later requests can act as this user.
    a.access = r.body["tokens"]["access"];
    a.refresh = r.body["tokens"]["refresh"];
    a.id = r.body["user"]["id"];
    return a;
}

long long ApiTest::create_activity(const Account& a, const std::string& name, json extra) {
    json body = {{"name", name}};
    // Keys in extra override the defaults, name included; a non-object extra is ignored.
    if (extra.is_object())
        body.update(extra);
    auto r = api->post("activities/", body, a.access);
    if (r.status != 201)
        throw std::runtime_error("create activity failed: " + r.text);
    return r.body["id"];
}

long long ApiTest::create_area(const Account& a, const std::string& name) {
    auto r = api->post("areas/", {{"name", name}}, a.access);
    if (r.status != 201)
        throw std::runtime_error("create area failed: " + r.text);
    return r.body["id"];
}
