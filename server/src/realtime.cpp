/*
 * Tracks open WebSocket connections per user in two maps that are kept in step: m_by_user is used
 * to send to all of a user's connections, and m_owner finds the user of a given connection. add
 * takes a reference to the connection and hooks its message and closed signals. Incoming text that
 * parses as a JSON object with a string type goes to the handler together with its user id, and
 * the closed signal runs forget, which removes the connection from both maps and drops the
 * reference. close_all tears everything down without waiting for those signals.
 */
#include "realtime.h"

#include <libsoup/soup.h>

Realtime::~Realtime() {
    close_all();
}

void Realtime::add(int64_t user_id, SoupWebsocketConnection* connection) {
    // The reference is held until forget or close_all, which keeps the pointer valid for as long
    // as it sits in the maps.
    g_object_ref(connection);
    // Incoming messages are capped at 64 KiB.
    soup_websocket_connection_set_max_incoming_payload_size(connection, 64 * 1024);
    m_by_user[user_id].insert(connection);
    m_owner[connection] = user_id;
    g_signal_connect(connection, "message", G_CALLBACK(on_message), this);
    g_signal_connect(connection, "closed", G_CALLBACK(on_closed), this);
}

void Realtime::send(SoupWebsocketConnection* connection, const nlohmann::json& message) {
    // A connection that is closing or closed is skipped without an error.
    if (soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_OPEN)
        return;
    // The replace handler substitutes invalid UTF-8 in strings instead of throwing while dumping.
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    soup_websocket_connection_send_text(connection, text.c_str());
}

void Realtime::push(int64_t user_id, const nlohmann::json& message,
                    SoupWebsocketConnection* except) {
    auto it = m_by_user.find(user_id);
    if (it == m_by_user.end())
        return;
    for (auto* c : it->second)
        if (c != except)
            send(c, message);
}

void Realtime::close_user(int64_t user_id) {
    auto it = m_by_user.find(user_id);
    if (it == m_by_user.end())
        return;
    // The set is copied before the loop because on_closed removes connections from the user's set
    // through forget.
    auto connections = it->second;
    for (auto* c : connections)
        if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION,
                                            "session ended");
}

void Realtime::close_all() {
    auto owners = m_owner;
    for (auto& [c, user] : owners) {
        // Handlers are disconnected first, so on_closed cannot run forget against the maps while
        // this loop releases each reference itself.
        g_signal_handlers_disconnect_by_data(c, this);
        if (soup_websocket_connection_get_state(c) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(c, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "server stopping");
        g_object_unref(c);
    }
    m_owner.clear();
    m_by_user.clear();
}

size_t Realtime::connection_count(int64_t user_id) const {
    auto it = m_by_user.find(user_id);
    return it == m_by_user.end() ? 0 : it->second.size();
}

void Realtime::forget(SoupWebsocketConnection* connection) {
    auto it = m_owner.find(connection);
    if (it == m_owner.end())
        return;
    auto user = m_by_user.find(it->second);
    if (user != m_by_user.end()) {
        user->second.erase(connection);
        if (user->second.empty())
            m_by_user.erase(user);
    }
    m_owner.erase(it);
    // The handlers are disconnected before the unref, which may drop the last reference to the
    // connection.
    g_signal_handlers_disconnect_by_data(connection, this);
    g_object_unref(connection);
}

void Realtime::on_message(SoupWebsocketConnection* connection, int type, void* bytes,
                          void* self_ptr) {
    auto* self = static_cast<Realtime*>(self_ptr);
    auto it = self->m_owner.find(connection);
    // Messages from connections that are no longer tracked are ignored.
    if (it == self->m_owner.end())
        return;
    // Binary frames get an error reply and never reach the handler.
    if (type != SOUP_WEBSOCKET_DATA_TEXT) {
        send(connection, {{"type", "error"}, {"message", "Messages must be JSON text."}});
        return;
    }
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(bytes), &size));
    auto message = nlohmann::json::parse(data, data + size, nullptr, false);
    if (message.is_discarded() || !message.is_object() || !message.contains("type") ||
        !message["type"].is_string()) {
        send(connection,
             {{"type", "error"}, {"message", "Each message must be a JSON object with a type."}});
        return;
    }
    self->m_on_message(it->second, connection, message);
}

void Realtime::on_closed(SoupWebsocketConnection* connection, void* self) {
    static_cast<Realtime*>(self)->forget(connection);
}
