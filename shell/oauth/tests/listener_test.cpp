/*
 * Tests the listener end to end over real loopback sockets: each case takes a port nobody holds,
 * starts the server, waits in the background and plays the browser with a plain TCP client, then
 * checks the bytes it got back and the result of the wait. Results cross threads through a
 * promise, and settled bounds every wait to 30 s so a hung listener fails the test instead of
 * stalling the run.
 */
#include "oauth/oauth_state.h"
#include "oauth_state_impl.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace plenta::oauth {

// A friend of OAuthState, so it can throw inside the guarded state and poison it.
struct OAuthStateTestPeer {
    static void fail_while_holding_lock(OAuthState& state) {
        auto failed = state.m_impl->held.with_lock([](OAuthState::Impl::Held&) -> Result<bool> {
            throw std::runtime_error("failed while holding the sign-in state");
        });
        EXPECT_EQ(failed.error(), "failed while holding the sign-in state");
    }
};

namespace {

using namespace std::chrono_literals;

const std::string kHeader = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                            "Connection: close\r\n\r\n";
const std::string kSuccessPage =
    "<html><body style='font-family:system-ui;text-align:center;padding-top:50px'><h2>"
    "Authentication successful!</h2><p>You can close this tab and return to Plenta.</p><script>"
    "window.close()</script></body></html>";

// Takes an already escaped message and builds the same page reply_to_callback sends.
std::string failure_page(const std::string& escaped_message) {
    return "<html><body style='font-family:system-ui;text-align:center;padding-top:50px'><h2>"
           "Authentication failed</h2><p>" +
           escaped_message + "</p><p>You can close this tab.</p></body></html>";
}

// A real TCP client on the loopback interface, standing in for the browser.
class BrowserConnection {
  public:
    explicit BrowserConnection(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        // A 10 s receive limit makes a listener that never answers fail the read instead of
        // hanging the test.
        timeval limit{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot connect to port " << port;
    }
    ~BrowserConnection() { ::close(m_fd); }
    BrowserConnection(const BrowserConnection&) = delete;
    BrowserConnection& operator=(const BrowserConnection&) = delete;

    void send(const std::string& bytes) {
        ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void finish_sending() { ::shutdown(m_fd, SHUT_WR); }

    // Also true when the 10 s receive limit runs out, since recv then returns a negative count.
    bool ends_without_answer() {
        char byte;
        return ::recv(m_fd, &byte, 1, 0) <= 0;
    }

    // Everything the listener sends until it closes the connection.
    std::string receive_all() {
        std::string received;
        char buffer[4096];
        while (true) {
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // Zero marks an orderly close; a negative count, such as the receive limit running
            // out, fails the expectation but still returns what arrived.
            if (n <= 0) {
                EXPECT_EQ(n, 0) << "the listener did not close the connection";
                return received;
            }
            received.append(buffer, std::size_t(n));
        }
    }

  private:
    int m_fd;
};

// A browser that connects and says nothing before closing its side.
const std::string kNothing;

std::string request_for(const std::string& target) {
    // A minimal GET; the listener reads only the target from it.
    return "GET " + target +
           " HTTP/1.1\r\nHost: localhost:21849\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n";
}

// A port nobody listens on right now, so that tests can run side by side.
std::uint16_t free_port() {
    // Binding port 0 makes the system choose a number; the socket is closed at once so the state
    // can bind it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::future<Result<CallbackResult>> wait_in_background(OAuthState& state) {
    // Shared so the callback stays copyable for std::function.
    auto promise = std::make_shared<std::promise<Result<CallbackResult>>>();
    auto future = promise->get_future();
    state.wait_for_callback(
        [promise](Result<CallbackResult> result) { promise->set_value(std::move(result)); });
    return future;
}

Result<CallbackResult> settled(std::future<Result<CallbackResult>>& wait) {
    // Throwing instead of blocking forever fails only the current test.
    if (wait.wait_for(30s) != std::future_status::ready)
        throw std::runtime_error("the wait never ended");
    return wait.get();
}

class Listener : public testing::Test {
  protected:
    // Declared before m_state so it is set when m_state is built from it.
    std::uint16_t m_port = free_port();
    OAuthState m_state{OAuthConfig{m_port}};

    std::uint16_t start() {
        auto started = m_state.start_server();
        EXPECT_TRUE(started.ok()) << started.error();
        return started ? *started : 0;
    }

    // Starts, waits, lets a browser send `request`, and hands back the page and the result.
    std::pair<std::string, Result<CallbackResult>> sign_in(const std::string& request) {
        EXPECT_EQ(start(), m_port);
        auto wait = wait_in_background(m_state);
        BrowserConnection browser(m_port);
        // An empty request stands for a browser that connects and closes its side without sending
        // a byte.
        if (request.empty())
            browser.finish_sending();
        else
            browser.send(request);
        // receive_all returns only once the listener closes the connection, so the page is
        // complete before the wait's result is read.
        std::string page = browser.receive_all();
        return {page, settled(wait)};
    }
};

TEST_F(Listener, ACodeAnswersTheSuccessPageAndResolvesWithCodeAndRedirect) {
    // %2F decodes to '/', and the scope parameter is ignored.
    auto [page, result] = sign_in(request_for("/?code=x%2Fy&scope=email"));
    EXPECT_EQ(page, kHeader + kSuccessPage);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->code, "x/y");
    EXPECT_EQ(result->redirect_uri, "http://localhost:" + std::to_string(m_port));
}

TEST_F(Listener, AProviderErrorAnswersTheEscapedFailurePageAndRejects) {
    struct Case {
        std::string target, message, escaped;
    };
    // In the third case the description comes first in the query and still wins; the rejection
    // keeps the raw text while the page gets it escaped.
    for (const auto& c : {
             Case{"/?error=access_denied", "access_denied", "access_denied"},
             Case{"/?error=access_denied&error_description=User+cancelled", "User cancelled",
                  "User cancelled"},
             Case{"/?error_description=%3Cb%3E+%26+%22x%22+%27y%27&error=x", "<b> & \"x\" 'y'",
                  "&lt;b&gt; &amp; &quot;x&quot; &#39;y&#39;"},
         }) {
        SCOPED_TRACE(c.target);
        auto [page, result] = sign_in(request_for(c.target));
        EXPECT_EQ(page, kHeader + failure_page(c.escaped));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "OAuth error: " + c.message);
    }
}

TEST_F(Listener, ARequestWithoutCodeRejectsAndSendsNoPage) {
    // "Code" misses because names are case-sensitive, "GET" alone has no path, and silence reads
    // zero bytes; all three end the same way.
    for (const std::string& request :
         {request_for("/?Code=abc"), std::string("GET\r\n\r\n"), kNothing}) {
        SCOPED_TRACE(request);
        auto [page, result] = sign_in(request);
        EXPECT_EQ(page, "");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "No authorization code in callback");
    }
}

TEST_F(Listener, OnlyTheFirstConnectionDecides) {
    // Both browsers connect before any wait begins; accept takes them in queue order, so the first
    // to connect decides even though the second sends first.
    start();
    BrowserConnection first(m_port);
    BrowserConnection second(m_port);
    second.send(request_for("/?code=second"));
    first.send(request_for("/?code=first"));
    auto result = m_state.wait_for_callback_blocking();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->code, "first");
    // The listener is gone with the wait, so the queued connection is dropped unanswered.
    EXPECT_TRUE(second.ends_without_answer());
}

TEST_F(Listener, AWaitNeedsAListenerOfItsOwn) {
    // Without a start there is no listener to take, and done runs before the blocking call
    // returns.
    auto without_start = m_state.wait_for_callback_blocking();
    ASSERT_FALSE(without_start.ok());
    EXPECT_EQ(without_start.error(), "No OAuth server running");

    auto [page, first] = sign_in(request_for("/?code=1"));
    ASSERT_TRUE(first.ok()) << first.error();
    // The finished wait closed its listener, so another wait needs a new start.
    auto after_finished = m_state.wait_for_callback_blocking();
    ASSERT_FALSE(after_finished.ok());
    EXPECT_EQ(after_finished.error(), "No OAuth server running");
}

// The listener must not leak into the browser that open_url starts, or the port would stay
// bound after the wait closed it.
TEST_F(Listener, ListensOnLoopbackOnlyWithAddressReuseAndIsNotInherited) {
    start();
    int found = 0;
    // getsockname fails on descriptors that are not sockets; found counts this process's sockets
    // on the port, and exactly one must exist.
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != m_port)
            continue;
        ++found;
        EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        // SO_ACCEPTCONN is set only on a socket in the listening state.
        int reuse = 0, listening = 0;
        socklen_t size = sizeof reuse;
        ::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &size);
        ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size);
        EXPECT_TRUE(reuse);
        EXPECT_TRUE(listening);
    }
    EXPECT_EQ(found, 1);
}

TEST_F(Listener, ASecondStartReplacesTheListenerOfTheFirst) {
    EXPECT_EQ(start(), m_port);
    // The second start closes the first listener and binds the same port again.
    EXPECT_EQ(start(), m_port);
    auto [page, result] = sign_in(request_for("/?code=again"));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->code, "again");
}

TEST_F(Listener, AStartOnAPortHeldElsewhereRejectsAndLeavesNoListener) {
    // A listener owned elsewhere blocks the bind even though the state asks for address reuse.
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(other, 1), 0);

    auto started = m_state.start_server();
    ::close(other);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "Failed to bind OAuth server on port " + std::to_string(m_port) +
                                   ": Address already in use");
    // The failed start left the state without a listener.
    EXPECT_EQ(m_state.wait_for_callback_blocking().error(), "No OAuth server running");
}

TEST_F(Listener, ANewStartCancelsAWaitThatNeverGotItsBrowser) {
    start();
    // This wait takes the listener and blocks in poll.
    auto abandoned = wait_in_background(m_state);
    // The blocked wait holds the port; the new start must free it and bind again.
    EXPECT_EQ(start(), m_port);
    auto cancelled = settled(abandoned);
    ASSERT_FALSE(cancelled.ok());
    // Only the prefix is checked; the full text names the new sign-in.
    EXPECT_NE(cancelled.error().find("OAuth error"), std::string::npos) << cancelled.error();

    // The state now holds the fresh listener, so this wait can take it.
    auto wait = wait_in_background(m_state);
    BrowserConnection browser(m_port);
    browser.send(request_for("/?code=second-attempt"));
    EXPECT_EQ(browser.receive_all(), kHeader + kSuccessPage);
    auto result = settled(wait);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->code, "second-attempt");
}

TEST(ListenerTimeOut, AWaitGivesUpAfterItsTimeOutAndTheNextAttemptBinds) {
    enum class Browser { NeverConnects, ConnectsAndStaysSilent };
    for (Browser browser : {Browser::NeverConnects, Browser::ConnectsAndStaysSilent}) {
        SCOPED_TRACE(int(browser));
        std::uint16_t port = free_port();
        // A 200 ms time-out keeps the case short; each pass uses a new port and state.
        OAuthState state(OAuthConfig{port, 200ms});
        ASSERT_TRUE(state.start_server().ok());
        auto wait = wait_in_background(state);
        std::optional<BrowserConnection> silent;
        // The silent browser is accepted, so the time-out hits the second poll, on the connection,
        // rather than the first.
        if (browser == Browser::ConnectsAndStaysSilent)
            silent.emplace(port);

        auto timed_out = settled(wait);
        ASSERT_FALSE(timed_out.ok());
        EXPECT_NE(timed_out.error().find("OAuth error"), std::string::npos) << timed_out.error();

        // Binding the same port again shows the timed-out thread closed its listener.
        auto restarted = state.start_server();
        ASSERT_TRUE(restarted.ok()) << restarted.error();
        EXPECT_EQ(*restarted, port);
    }
}

TEST_F(Listener, AfterAHolderFailedEveryCallRejectsWithTheLockFailure) {
    start();
    // The throw leaves the lock poisoned for every later holder.
    OAuthStateTestPeer::fail_while_holding_lock(m_state);
    auto started = m_state.start_server();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "poisoned lock: another task failed inside");
    // The wait is refused under the lock, so done runs before the blocking call returns.
    auto waited = m_state.wait_for_callback_blocking();
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.error(), "poisoned lock: another task failed inside");
}

} // namespace
} // namespace plenta::oauth
