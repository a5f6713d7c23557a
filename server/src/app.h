#pragma once

#include "config.h"
#include "http.h"
#include "jwt.h"
#include "mail.h"
#include "realtime.h"
#include "storage.h"

#include <functional>
#include <memory>

typedef struct _SoupServer SoupServer;
typedef struct _SoupSession SoupSession;
typedef struct _GHashTable GHashTable;

// Everything one running server owns. Lives on the main loop's thread; only password hashing
// and provider calls leave it, through deferred().
class App {
  public:
    explicit App(Config config);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Binds the listening socket; returns the address it serves on ("http://127.0.0.1:8000").
    std::string start();
    void stop();

    const Config& config() const { return m_config; }
    Storage& storage() { return *m_storage; }
    Realtime& realtime() { return *m_realtime; }
    Outbox& outbox() { return *m_outbox; }
    SoupSession* http_client();
    const std::string& public_url() const { return m_public_url; }

    // {"access", "refresh"} for a new session, or a rotation inside `family`.
    nlohmann::json issue_tokens(const User& user, const std::string& family = "");
    std::optional<Id> authenticate(const std::string& access_token);
    // Revokes every session of the user and closes their real-time connections.
    void end_all_sessions(Id user_id);

    // Real-time messages wait for the commit of the writes they report.
    void push(Id user_id, const nlohmann::json& message, SoupWebsocketConnection* except = nullptr);
    void send(SoupWebsocketConnection* connection, const nlohmann::json& message);

    // Group commit: writes of everything handled in one turn of the main loop are committed
    // together, and only then are the answers and pushes released.
    void begin_writes();
    void flush_writes();

    // Answers later: `work` runs on a worker thread (it must not touch the App), then `then`
    // builds the answer on the main thread.
    Response deferred(const Request& request, std::function<void()> work,
                      std::function<Response()> then);

  private:
    void load_secret();
    void on_socket_message(Id user_id, SoupWebsocketConnection* c, const nlohmann::json& m);
    static void handle_http(SoupServer*, SoupServerMessage*, const char* path, GHashTable*,
                            void* self);
    static void handle_early(SoupServer*, SoupServerMessage*, const char* path, GHashTable*,
                             void* self);
    static void handle_socket_check(SoupServer*, SoupServerMessage*, const char* path, GHashTable*,
                                    void* self);
    static void handle_socket(SoupServer*, SoupServerMessage*, const char* path,
                              SoupWebsocketConnection*, void* self);

    Config m_config;
    std::string m_public_url;
    jwt::Secret m_secret{};
    std::unique_ptr<Storage> m_storage;
    std::unique_ptr<Realtime> m_realtime;
    std::unique_ptr<Outbox> m_outbox;
    Router m_router;
    SoupServer* m_server = nullptr;
    SoupSession* m_http_client = nullptr;

    struct Outgoing {
        Id user_id = 0;
        nlohmann::json message;
        SoupWebsocketConnection* except = nullptr; // referenced
        SoupWebsocketConnection* only = nullptr;   // referenced; a direct answer
    };
    bool m_flush_scheduled = false;
    unsigned m_flush_idle = 0;
    unsigned m_flush_timer = 0;
    std::vector<SoupServerMessage*> m_held; // paused and referenced until the commit
    std::vector<Outgoing> m_outgoing;
    friend void hold_answer(App&, SoupServerMessage*);
};

// Route tables, one per family.
void add_account_routes(Router& router, App& app);
void add_catalog_routes(Router& router, App& app);
void add_tracking_routes(Router& router, App& app);
void add_edit_routes(Router& router, App& app);
void add_statistics_routes(Router& router, App& app);

// Real-time requests about tracking state ("get_current_state" and the pomodoro relay).
void handle_tracking_socket_message(App& app, Id user_id, SoupWebsocketConnection* connection,
                                    const nlohmann::json& message);

// Static files of a web build, with the single-page fallback.
bool serve_static(const std::string& web_root, SoupServerMessage* message, const std::string& path);
