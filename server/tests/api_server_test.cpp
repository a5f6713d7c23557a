/*
 * Runs the server as a separate process through ServerProcess to test persistence across restarts,
 * token expiry and refresh rotation, sign-in through an external token endpoint, captcha checks on
 * sign-up and serving a web root. FakeProvider serves the token and captcha endpoints that the
 * server is configured to call. It runs a libsoup server on its own thread and GLib main loop.
 * Tests that use it write a settings file pointing the server at its URLs, start ServerProcess
 * with that file and delete the temporary directory at the end.
 */
#include "jwt.h"
#include "server_fixture.h"
#include "timeutil.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <libsoup/soup.h>
#include <mutex>
#include <thread>

namespace {

// Signs up directly on a given Client, so tests that own their ServerProcess can create accounts.
// A non-201 answer is recorded, and the token and id fields are still read.
Account sign_up_on(Client& api, const std::string& email) {
    Account a;
    a.email = email;
    a.password = "long-enough-pw";
    auto r =
        api.post("auth/signup/",
                 {{"email", email}, {"password", a.password}, {"password_confirm", a.password}});
    EXPECT_EQ(r.status, 201) << r.text;
    a.access = r.body["tokens"]["access"];
    a.refresh = r.body["tokens"]["refresh"];
    a.id = r.body["user"]["id"];
    return a;
}

TEST(ServerLifecycle, StopsCleanlyAndKeepsEveryCommitAcrossARestart) {
    ServerProcess server;
    Client api(server.url());
    auto a = sign_up_on(api, "keep@example.com");
    auto act = api.post("activities/", {{"name", "Persist"}}, a.access);
    auto started = api.post("time-tracking/start/", {{"activity_id", act.body["id"]}}, a.access);
    ASSERT_EQ(started.status, 201);

    // Both a restart while running and a stop followed by a start must keep the started entry.
    // stop must exit with 0 and log that it stopped.
    server.restart();
    EXPECT_EQ(server.stop(), 0);
    EXPECT_NE(server.log().find("stopped"), std::string::npos);
    server.restart();
    Client again(server.url());
    // The token secret survived too: the old access token is still good.
    auto current = again.get("time-tracking/current/", a.access);
    ASSERT_EQ(current.status, 200) << current.text;
    EXPECT_EQ(current.body["id"], started.body["id"]);
    // The secret file on disk must have no group or other permission bits.
    EXPECT_EQ(std::filesystem::status(server.data_dir() + "/jwt-secret").permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // Neither the access token nor the password may appear in the server log.
    EXPECT_EQ(server.log().find(a.access), std::string::npos);
    EXPECT_EQ(server.log().find(a.password), std::string::npos);
}

TEST(ServerTokens, ExpiredAccessTokensAreRefusedEverywhere) {
    // Access tokens last one second here. The wait polls the profile until it answers 401, giving
    // up after 4000.
    ServerProcess server({"--access-token-seconds", "1"});
    Client api(server.url());
    auto a = sign_up_on(api, "short@example.com");
    ASSERT_TRUE(wait_until([&] { return api.get("auth/profile/", a.access).status == 401; }, 4000));
    int status = 0;
    // The socket endpoint checks expiry as well. The refresh token still works, and the access
    // token it returns is accepted.
    EXPECT_EQ(Socket::open(server.url(), a.access, &status), nullptr);
    EXPECT_EQ(status, 401);
    auto fresh = api.post("token/refresh/", {{"refresh", a.refresh}});
    ASSERT_EQ(fresh.status, 200);
    EXPECT_EQ(api.get("auth/profile/", fresh.body["access"]).status, 200);
}

TEST(ServerTokens, AReplayedRefreshTokenEndsTheWholeChain) {
    // With a grace of 0, any second use of a refresh token counts as a replay at once.
    ServerProcess server({"--refresh-reuse-grace-seconds", "0"});
    Client api(server.url());
    auto a = sign_up_on(api, "replay@example.com");
    // Rotation returns a new refresh token, and reusing the old one is refused.
    auto rotated = api.post("token/refresh/", {{"refresh", a.refresh}});
    ASSERT_EQ(rotated.status, 200);
    EXPECT_EQ(api.post("token/refresh/", {{"refresh", a.refresh}}).status, 401);
    // The thief's replay also locks out the newer token of the same chain.
    EXPECT_EQ(api.post("token/refresh/", {{"refresh", rotated.body["refresh"]}}).status, 401);
    // Other sessions of the user go on.
    auto login = api.post("auth/login/", {{"email", a.email}, {"password", a.password}});
    // A fresh login starts a separate chain, which the replay does not affect.
    EXPECT_EQ(api.post("token/refresh/", {{"refresh", login.body["tokens"]["refresh"]}}).status,
              200);
}

// A token endpoint like Google's, served from its own thread.
class FakeProvider {
  public:
    // Starts the server thread and blocks until run() has published its URL. run() sets m_context
    // and m_loop before that point, so the destructor can use them once construction has returned.
    FakeProvider() {
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_url.empty(); });
    }
    // The loop runs on the server thread, so quitting is handed to that thread's own context.
    // run() then frees the server, loop and context and returns, and join waits for it.
    ~FakeProvider() {
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        m_thread.join();
    }
    // Both URLs append a handler path to the base URI the server listens on.
    std::string token_url() const { return m_url + "token"; }
    std::string captcha_url() const { return m_url + "siteverify"; }
    // handle() reads these on every exchange, so a test may change the email or the verified flag
    // before the server calls in.
    std::string email = "pat@example.com";
    bool email_verified = true;

  private:
    // Pushing a new thread-default context makes the soup server attach its sources to it, so this
    // thread's loop serves them. Port 0 lets the system choose a free local IPv4 port, and the
    // first listening URI becomes m_url.
    void run() {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, FALSE);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, "/token", handle, this, nullptr);
        soup_server_add_handler(server, "/siteverify", handle_captcha, this, nullptr);
        soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(server);
        gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        {
            std::lock_guard lock(m_mutex);
            m_url = text;
        }
        g_free(text);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        // Notified after the lock is released; the constructor's predicate reads m_url under the
        // same mutex.
        m_ready.notify_all();
        // Blocks until the destructor's quit callback runs; teardown then releases objects in
        // reverse order of creation.
        g_main_loop_run(m_loop);
        g_object_unref(server);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    // Accepts the captcha token "human" with the secret "captcha-secret".
    static void handle_captcha(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                               void*) {
        // The request body is flattened into a string and decoded as a form. A missing field looks
        // up as null and makes ok false.
        GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
        std::string form(static_cast<const char*>(g_bytes_get_data(body, nullptr)),
                         g_bytes_get_size(body));
        g_bytes_unref(body);
        GHashTable* fields = soup_form_decode(form.c_str());
        auto* secret = static_cast<const char*>(g_hash_table_lookup(fields, "secret"));
        auto* response = static_cast<const char*>(g_hash_table_lookup(fields, "response"));
        bool ok = secret && response && std::string(secret) == "captcha-secret" &&
                  std::string(response) == "human";
        g_hash_table_unref(fields);
        std::string text = json{{"success", ok}}.dump();
        // The status is always 200; a refusal is carried only by success being false.
        soup_server_message_set_status(msg, 200, nullptr);
        soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(),
                                         text.size());
    }

    // Answers an authorization-code exchange. Only when all four form fields match does it return
    // an id_token signed with jwt::sign and carrying this object's email and verified flag. Any
    // other form gets 400 with invalid_grant.
    static void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, void* p) {
        auto* self = static_cast<FakeProvider*>(p);
        GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
        std::string form(static_cast<const char*>(g_bytes_get_data(body, nullptr)),
                         g_bytes_get_size(body));
        g_bytes_unref(body);
        GHashTable* fields = soup_form_decode(form.c_str());
        // A missing field reads as an empty string, so its comparison simply fails.
        auto field = [&](const char* k) {
            auto* v = static_cast<const char*>(g_hash_table_lookup(fields, k));
            return std::string(v ? v : "");
        };
        json answer;
        int status = 200;
        if (field("code") == "good-code" && field("client_secret") == "s3cret" &&
            field("client_id") == "plenta-test" && field("grant_type") == "authorization_code") {
            jwt::Secret key{};
            json claims = {{"iss", "https://accounts.google.com"},
                           {"aud", "plenta-test"},
                           {"sub", "google-123"},
                           {"email", self->email},
                           {"email_verified", self->email_verified},
                           {"name", "Pat Example"},
                           {"exp", timeutil::now_ms() / 1000 + 600}};
            answer = {{"access_token", "x"}, {"id_token", jwt::sign(claims, key)}};
        } else {
            status = 400;
            answer = {{"error", "invalid_grant"}};
        }
        g_hash_table_unref(fields);
        std::string text = answer.dump();
        soup_server_message_set_status(msg, status, nullptr);
        soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(),
                                         text.size());
    }

    std::thread m_thread;
    // m_mutex and m_ready hand m_url from the server thread to the constructor.
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::string m_url;
    // Created and freed by the server thread; the destructor only passes them to
    // g_main_context_invoke.
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
};

TEST(ProviderSignIn, GoogleCodeExchangeSignsUpThenSignsInTheSameAccount) {
    FakeProvider google;
    // The settings file goes in a fresh temporary directory that is removed at the end.
    gchar* dir = g_dir_make_tmp("plenta-settings-XXXXXX", nullptr);
    std::string settings = std::string(dir) + "/settings.json";
    g_free(dir);
    // Points the server's Google configuration at the fake token endpoint, with the client
    // credentials the fake expects.
    std::ofstream(settings) << json{{"google",
                                     {{"client_id", "plenta-test"},
                                      {"client_secret", "s3cret"},
                                      {"token_url", google.token_url()}}}}
                                   .dump();
    ServerProcess server({"--settings", settings});
    Client api(server.url());
    json body = {{"authorization_code", "good-code"},
                 {"redirect_uri", "http://127.0.0.1:21849/callback"},
                 {"timezone", "Europe/Paris"},
                 {"registration_source", "linux"}};
    // The first exchange creates an account from the id_token: no password, email verified, the
    // request's timezone and a linked social account.
    auto first = api.post("auth/google/", body);
    ASSERT_EQ(first.status, 200) << first.text << server.log();
    EXPECT_EQ(first.body["user"]["email"], "pat@example.com");
    EXPECT_EQ(first.body["user"]["has_password"], false);
    EXPECT_EQ(first.body["user"]["is_email_verified"], true);
    EXPECT_EQ(first.body["user"]["timezone"], "Europe/Paris");
    EXPECT_EQ(first.body["social_account"]["provider"], "google");
    EXPECT_EQ(first.body["social_account"]["name"], "Pat Example");
    EXPECT_EQ(api.get("auth/profile/", first.body["tokens"]["access"]).status, 200);

    // The same provider identity signs in to the same account id.
    auto second = api.post("auth/google/", body);
    EXPECT_EQ(second.body["user"]["id"], first.body["user"]["id"]);
    // A provider account may set its first password without a current one.
    auto set =
        api.post("auth/change-password/",
                 {{"new_password", "first-password"}, {"new_password_confirm", "first-password"}},
                 second.body["tokens"]["access"]);
    EXPECT_EQ(set.status, 200) << set.text;
    EXPECT_EQ(set.body["user"]["has_password"], true);

    // A code the fake does not accept makes it answer 400. The server passes this on as 400 with a
    // string detail, and the client secret must not reach the log.
    body["authorization_code"] = "stolen-code";
    auto refused = api.post("auth/google/", body);
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.body["detail"].is_string());
    EXPECT_EQ(server.log().find("s3cret"), std::string::npos);
    std::filesystem::remove_all(std::filesystem::path(settings).parent_path());
}

TEST(ProviderSignIn, AConfiguredCaptchaGuardsSignUp) {
    FakeProvider captcha;
    gchar* dir = g_dir_make_tmp("plenta-settings-XXXXXX", nullptr);
    std::string settings = std::string(dir) + "/settings.json";
    g_free(dir);
    // Only a captcha section is configured, pointing at the fake's verify endpoint.
    std::ofstream(settings)
        << json{{"captcha", {{"secret", "captcha-secret"}, {"verify_url", captcha.captcha_url()}}}}
               .dump();
    ServerProcess server({"--settings", settings});
    Client api(server.url());
    json body = {{"email", "robot@example.com"},
                 {"password", "long-enough"},
                 {"password_confirm", "long-enough"}};
    // With no token, and with a token the fake rejects, sign-up fails with a list of field errors
    // under turnstile_token. Only the accepted token lets it through.
    auto missing = api.post("auth/signup/", body);
    EXPECT_EQ(missing.status, 400);
    EXPECT_TRUE(missing.body["turnstile_token"].is_array());
    body["turnstile_token"] = "bot";
    auto refused = api.post("auth/signup/", body);
    EXPECT_EQ(refused.status, 400);
    EXPECT_TRUE(refused.body["turnstile_token"].is_array());
    body["turnstile_token"] = "human";
    EXPECT_EQ(api.post("auth/signup/", body).status, 201);
    std::filesystem::remove_all(std::filesystem::path(settings).parent_path());
}

TEST(WebRoot, ServesTheInterfaceWithPageFallbackAndNothingOutsideTheRoot) {
    gchar* dir = g_dir_make_tmp("plenta-webroot-XXXXXX", nullptr);
    std::string base = dir;
    g_free(dir);
    // The root holds an index page and one asset. A file outside the root is reachable only
    // through a symlink placed inside it.
    std::filesystem::create_directories(base + "/root/assets");
    std::ofstream(base + "/root/index.html") << "<html>app</html>";
    std::ofstream(base + "/root/assets/app.js") << "console.log(1)";
    std::ofstream(base + "/secret.txt") << "top secret";
    std::filesystem::create_symlink(base + "/secret.txt", base + "/root/leak.txt");
    ServerProcess server({"--web-root", base + "/root"});
    Client web(server.url());
    std::vector<std::pair<std::string, std::string>> page = {{"Accept", "text/html"}};
    // A status of 0 skips the status and body checks; only the rule that the outside file's text
    // never appears applies then.
    struct Case {
        const char* path;
        bool html_accept;
        int status;
        const char* body_part;
    } cases[] = {
        {"/", true, 200, "app</html>"},
        {"/track", true, 200, "app</html>"},
        {"/verify-email/abc.def", true, 200, "app</html>"},
        {"/assets/app.js", false, 200, "console.log"},
        {"/assets/missing.js", false, 404, "detail"},
        {"/../secret.txt", true, 0, nullptr},
        {"/%2e%2e/secret.txt", true, 0, nullptr},
        {"/assets/..%2f..%2fsecret.txt", true, 0, nullptr},
        {"/leak.txt", false, 404, "detail"},
        {"/api/areas/", true, 401, "detail"},
    };
    // With an HTML Accept header, page paths fall back to the index. Asset paths without that
    // header get 404 with a detail. Dot-dot paths, raw or percent-encoded, and the symlink must
    // never return the outside file. API paths answer as the API does (401 without a token)
    // instead of returning the page.
    for (const auto& c : cases) {
        auto r =
            web.request("GET", c.path, "", "",
                        c.html_accept ? page : std::vector<std::pair<std::string, std::string>>{});
        EXPECT_EQ(r.text.find("top secret"), std::string::npos) << c.path;
        if (c.status) {
            EXPECT_EQ(r.status, c.status) << c.path;
            EXPECT_NE(r.text.find(c.body_part), std::string::npos) << c.path << ": " << r.text;
        }
    }
    // Assets are served with a JavaScript content type.
    EXPECT_NE(web.get("/assets/app.js").header("Content-Type").find("javascript"),
              std::string::npos);
    std::filesystem::remove_all(base);
}

} // namespace
