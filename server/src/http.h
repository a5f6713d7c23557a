#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupServerMessage SoupServerMessage;

// A request to the API, as the handlers see it.
struct Request {
    std::string method;
    std::string path; // below "/api/", e.g. "areas/3/"
    std::map<std::string, std::string> query;
    std::string body;
    std::string bearer_token; // empty when none was sent
    std::vector<int64_t> ids; // the numeric path parameters, in order
    SoupServerMessage* message = nullptr;
};

struct Response {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    // Set by handlers that finish later through http::finish().
    bool deferred = false;

    static Response json(const nlohmann::json& value, int status = 200);
    static Response no_content();
    static Response later();
};

// A refusal that reaches the client as a JSON body: {"detail": sentence} or field → sentences.
class ApiError : public std::exception {
  public:
    ApiError(int status, nlohmann::json body) : m_status(status), m_body(std::move(body)) {}
    static ApiError detail(int status, const std::string& sentence) {
        return ApiError(status, {{"detail", sentence}});
    }
    static ApiError field(const std::string& name, const std::string& sentence, int status = 400) {
        return ApiError(status, {{name, {sentence}}});
    }
    int status() const { return m_status; }
    const nlohmann::json& body() const { return m_body; }
    const char* what() const noexcept override { return "api error"; }

  private:
    int m_status;
    nlohmann::json m_body;
};

namespace http {

constexpr size_t kMaxBodyBytes = 1 << 20;

// Completes a request whose handler answered Response::later().
void finish(SoupServerMessage* message, const Response& response);

// Writes status, CORS headers and body onto the message.
void apply(SoupServerMessage* message, const Response& response);

void add_cors_headers(SoupServerMessage* message);

} // namespace http

// Method + pattern → handler. Patterns are paths below /api/ where "{id}" matches a positive
// integer, e.g. "areas/{id}/".
class Router {
  public:
    enum class Access { Public, SignedIn };
    struct Context {
        int64_t user_id = 0; // 0 for public routes
    };
    using Handler = std::function<Response(const Context&, const Request&)>;
    using Authenticator = std::function<std::optional<int64_t>(const std::string& bearer)>;

    void add(const std::string& method, const std::string& pattern, Access access, Handler handler);
    void set_authenticator(Authenticator a) { m_authenticate = std::move(a); }

    // Never throws: every failure becomes an answer.
    Response dispatch(Request& request) const;

  private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Access access;
        Handler handler;
    };
    std::vector<Route> m_routes;
    Authenticator m_authenticate;
};
