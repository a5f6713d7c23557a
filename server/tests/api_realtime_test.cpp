/*
 * Tests the server's realtime socket: who may connect, how it answers client requests, and which
 * users and connections receive pushes and relayed pomodoro state. RealtimeApi adds nothing to
 * ApiTest, so each test signs up its own accounts and opens sockets with their access tokens. HTTP
 * calls through api then cause the pushes that the sockets are checked for.
 */
#include "server_fixture.h"

namespace {

class RealtimeApi : public ApiTest {};

TEST_F(RealtimeApi, RefusesConnectionsWithoutAValidToken) {
    auto a = sign_up();
    // An empty token, a malformed one and a refresh token are each refused. The refusal is
    // reported as HTTP 401 through the status out-parameter.
    for (const std::string& token : {std::string(), std::string("nonsense"), a.refresh}) {
        int status = 0;
        auto socket = Socket::open(server->url(), token, &status);
        EXPECT_EQ(socket, nullptr) << "token '" << token << "'";
        EXPECT_EQ(status, 401);
    }
}

TEST_F(RealtimeApi, AnswersStateRequestsAndPing) {
    auto a = sign_up();
    auto socket = Socket::open(server->url(), a.access);
    ASSERT_NE(socket, nullptr);
    socket->send({{"type", "ping"}});
    EXPECT_EQ(socket->next()["type"], "pong");
    socket->send({{"type", "get_current_state"}});
    auto state = socket->next();
    EXPECT_EQ(state["type"], "current_state");
    // With nothing tracked the entry is null, and a new account's pomodoro state is just active
    // false.
    EXPECT_TRUE(state["entry"].is_null());
    socket->send({{"type", "get_pomodoro_state"}});
    EXPECT_EQ(socket->next(), json({{"type", "pomodoro_state"}, {"state", {{"active", false}}}}));

    long long act = create_activity(a, "Focus");
    api->post("time-tracking/start/", {{"activity_id", act}}, a.access);
    // The start call also pushes tracking_started, so the reply is picked out by its type instead
    // of being taken as the next message.
    socket->send({{"type", "get_current_state"}});
    EXPECT_EQ(socket->next_of("current_state")["entry"]["activity_id"], act);

    // An unknown type and a non-object message each get an error reply. The ping after them still
    // gets pong, so the connection stays usable after bad input.
    socket->send({{"type", "dance"}});
    EXPECT_EQ(socket->next_of("error").value("type", ""), "error");
    socket->send("not an object");
    EXPECT_EQ(socket->next_of("error").value("type", ""), "error");
    socket->send({{"type", "ping"}});
    EXPECT_EQ(socket->next_of("pong")["type"], "pong");
}

TEST_F(RealtimeApi, PushesReachEveryConnectionOfTheUserOnly) {
    auto a = sign_up(), b = sign_up();
    long long one = create_activity(a, "One"), two = create_activity(a, "Two");
    auto first = Socket::open(server->url(), a.access);
    auto second = Socket::open(server->url(), a.access);
    auto stranger = Socket::open(server->url(), b.access);
    ASSERT_TRUE(first && second && stranger);

    // Both of a's connections receive tracking_started carrying the id that the HTTP reply
    // returned.
    auto started = api->post("time-tracking/start/", {{"activity_id", one}}, a.access);
    for (auto* s : {first.get(), second.get()}) {
        auto m = s->next_of("tracking_started");
        EXPECT_EQ(m["entry"]["id"], started.body["id"]);
    }
    // The switch push carries both the old and the new entry. The stop and delete pushes name the
    // entry by the id the HTTP answers return.
    api->post("time-tracking/switch/", {{"activity_id", two}}, a.access);
    auto switched = second->next_of("tracking_switched");
    EXPECT_EQ(switched["old_entry"]["activity_id"], one);
    EXPECT_EQ(switched["new_entry"]["activity_id"], two);
    auto stopped = api->post("time-tracking/stop/", json::object(), a.access);
    EXPECT_EQ(second->next_of("tracking_stopped")["entry"]["id"], stopped.body["id"]);
    api->del("time-tracking/entries/" + std::to_string(stopped.body["id"].get<long long>()) + "/",
             a.access);
    EXPECT_EQ(second->next_of("entry_deleted")["entry_id"], stopped.body["id"]);

    // b's connection must receive nothing during the wait, so none of a's pushes reach another
    // user.
    EXPECT_TRUE(stranger->quiet_for(300));
}

TEST_F(RealtimeApi, PomodoroStateIsStoredAndRelayedToTheOtherConnections) {
    auto a = sign_up(), b = sign_up();
    auto sender = Socket::open(server->url(), a.access);
    auto receiver = Socket::open(server->url(), a.access);
    auto stranger = Socket::open(server->url(), b.access);
    ASSERT_TRUE(sender && receiver && stranger);
    // The server treats the state as an opaque JSON object; the same value must come back
    // unchanged from the relay and from storage.
    json state = {{"active", true},
                  {"phase", "focus"},
                  {"isPaused", false},
                  {"focusActivityId", 3},
                  {"breakActivityId", nullptr},
                  {"sessionNumber", 1},
                  {"seriesNumber", 1},
                  {"phaseStartTime", "2025-03-01T08:00:00.000Z"},
                  {"phaseDurationMs", 1500000},
                  {"focusDurationMs", 1500000}};
    sender->send({{"type", "update_pomodoro_state"}, {"state", state}});
    auto relayed = receiver->next_of("pomodoro_state_changed");
    EXPECT_EQ(relayed["state"], state);
    EXPECT_TRUE(sender->quiet_for(200)); // not echoed to the sender

    // A connection opened after the update still reads the stored state, so the state outlives the
    // relay itself.
    auto later = Socket::open(server->url(), a.access);
    later->send({{"type", "get_pomodoro_state"}});
    EXPECT_EQ(later->next_of("pomodoro_state")["state"], state);

    // Another user's stored state is still the default.
    stranger->send({{"type", "get_pomodoro_state"}});
    EXPECT_EQ(stranger->next_of("pomodoro_state")["state"], json({{"active", false}}));

    sender->send({{"type", "update_pomodoro_state"}, {"state", {{"active", false}}}});
    EXPECT_EQ(receiver->next_of("pomodoro_state_changed")["state"], json({{"active", false}}));
    // A state that is not an object is refused with an error to the sender, and nothing reaches
    // the other user.
    sender->send({{"type", "update_pomodoro_state"}, {"state", "running"}});
    EXPECT_EQ(sender->next_of("error")["type"], "error");
    EXPECT_TRUE(stranger->quiet_for(200));
}

TEST_F(RealtimeApi, DeletingTheAccountClosesItsConnections) {
    auto a = sign_up();
    auto socket = Socket::open(server->url(), a.access);
    ASSERT_NE(socket, nullptr);
    // Deleting the account must close the already open socket. The wait polls closed() with a
    // limit of 3000.
    api->post("auth/delete-account/", {{"confirmation", "delete"}}, a.access);
    EXPECT_TRUE(wait_until([&] { return socket->closed(); }, 3000));
}

} // namespace
