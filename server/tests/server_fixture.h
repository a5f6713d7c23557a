#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

typedef struct _GSubprocess GSubprocess;
typedef struct _SoupSession SoupSession;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;
typedef struct _GMainContext GMainContext;

using nlohmann::json;

struct HttpResult {
    int status = 0;
    json body; // null when empty or not JSON
    std::string text;
    std::string header(const std::string&) const;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A real plenta-server on a kernel-chosen loopback port with a fresh data directory.
class ServerProcess {
  public:
    explicit ServerProcess(std::vector<std::string> extra_args = {});
    ~ServerProcess();
    // Stops the server and starts it again on the same data directory.
    void restart();
    // A scratch directory that lives as long as this object.
    const std::string& scratch_dir() const { return m_dir; }
    const std::string& url() const { return m_url; }
    const std::string& data_dir() const { return m_data_dir; }
    // Standard error so far (the log).
    std::string log() const;
    // SIGTERM and wait; returns the exit status.
    int stop();

  private:
    void spawn();
    std::vector<std::string> m_args;
    GSubprocess* m_process = nullptr;
    std::string m_url;
    std::string m_dir;
    std::string m_data_dir;
    std::string m_log_path;
};

// A synchronous HTTP client for the API.
class Client {
  public:
    explicit Client(std::string base_url);
    ~Client();
    HttpResult request(const std::string& method, const std::string& path,
                       const std::string& body = "", const std::string& token = "",
                       const std::vector<std::pair<std::string, std::string>>& headers = {});
    HttpResult get(const std::string& path, const std::string& token = "") {
        return request("GET", path, "", token);
    }
    HttpResult post(const std::string& path, const json& body, const std::string& token = "") {
        return request("POST", path, body.dump(), token);
    }
    HttpResult patch(const std::string& path, const json& body, const std::string& token = "") {
        return request("PATCH", path, body.dump(), token);
    }
    HttpResult del(const std::string& path, const std::string& token = "") {
        return request("DELETE", path, "", token);
    }
    const std::string& base() const { return m_base; }

  private:
    std::string m_base;
    SoupSession* m_session;
};

// A WebSocket client driven by iterating this thread's main context.
class Socket {
  public:
    // Null `connection` when the handshake was refused; `status` holds the HTTP status.
    static std::unique_ptr<Socket> open(const std::string& server_url, const std::string& token,
                                        int* status = nullptr);
    ~Socket();
    void send(const json& message);
    // The next message, or null after the timeout.
    json next(int timeout_ms = 3000);
    // The next message of that type, skipping others.
    json next_of(const std::string& type, int timeout_ms = 3000);
    // True when nothing arrives within the time.
    bool quiet_for(int ms);
    bool closed() const;

  private:
    SoupWebsocketConnection* m_connection = nullptr;
    std::vector<json> m_inbox;
    static void on_message(SoupWebsocketConnection*, int, void*, void*);
};

struct Account {
    std::string email;
    std::string password;
    std::string access;
    std::string refresh;
    long long id = 0;
};

// Shared by the API tests: one server per test suite, fresh accounts per test.
class ApiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    Account sign_up(const std::string& timezone = "UTC");
    long long create_activity(const Account& a, const std::string& name, json extra = {});
    long long create_area(const Account& a, const std::string& name);

    static ServerProcess* server;
    std::unique_ptr<Client> api;
};

// Pumps the default main context until `done` or the timeout.
bool wait_until(const std::function<bool()>& done, int timeout_ms);
