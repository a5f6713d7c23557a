#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

// The open real-time connections, grouped by user. Lives on the main loop's thread.
class Realtime {
  public:
    using Handler =
        std::function<void(int64_t user_id, SoupWebsocketConnection*, const nlohmann::json&)>;

    explicit Realtime(Handler on_message) : m_on_message(std::move(on_message)) {}
    ~Realtime();
    Realtime(const Realtime&) = delete;
    Realtime& operator=(const Realtime&) = delete;

    void add(int64_t user_id, SoupWebsocketConnection* connection);
    static void send(SoupWebsocketConnection* connection, const nlohmann::json& message);
    // To every connection of the user except `except`.
    void push(int64_t user_id, const nlohmann::json& message,
              SoupWebsocketConnection* except = nullptr);
    // Ends the user's connections, e.g. when the account or its sessions end.
    void close_user(int64_t user_id);
    void close_all();
    size_t connection_count(int64_t user_id) const;

  private:
    static void on_message(SoupWebsocketConnection*, int type, void* bytes, void* self);
    static void on_closed(SoupWebsocketConnection*, void* self);
    void forget(SoupWebsocketConnection* connection);

    Handler m_on_message;
    std::map<int64_t, std::set<SoupWebsocketConnection*>> m_by_user;
    std::map<SoupWebsocketConnection*, int64_t> m_owner;
};
