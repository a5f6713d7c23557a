// Round trips per second and latency of the tracking calls of plenta-server on loopback.
//
// Starts the given plenta-server on a free port with a fresh data directory (on the same file
// system as the build, so every commit really reaches the disk), signs up users and lets 1 and
// then 8 of them track concurrently, each over its own keep-alive connection.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// Holds what main needs from the spawned server: the process to signal at the end, the base URL it
// announced, and the scratch directory that main deletes last.
struct Server {
    GSubprocess* process = nullptr;
    std::string url;
    std::string dir;
};

// Creates a unique directory under parent and starts the binary with its data below it. Listening
// on port 0 lets the kernel choose a free port, so the real address is read back from the first
// line the server prints. Every failure here ends the whole benchmark with exit code 1.
Server start_server(const std::string& binary, const std::string& parent) {
    Server s;
    std::string templ = parent + "/plenta-bench-XXXXXX";
    // g_mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated copy; the
    // const buffer of std::string cannot be used.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!g_mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    s.dir = buf.data();
    std::string data = s.dir + "/data";
    const char* argv[] = {binary.c_str(), "--listen",   "127.0.0.1:0",
                          "--data-dir",   data.c_str(), "--insecure-fast-password-hashing",
                          nullptr};
    GError* error = nullptr;
    // Only stdout is piped, because the URL is read from it. stderr goes to server.log so that
    // output nobody reads never fills a pipe.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
    std::string log = s.dir + "/server.log";
    g_subprocess_launcher_set_stderr_file_path(launcher, log.c_str());
    s.process = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    if (!s.process) {
        std::fprintf(stderr, "cannot start %s: %s\n", binary.c_str(), error->message);
        std::exit(1);
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(s.process));
    // Blocks until the server prints its first line or closes stdout. A null line at end of stream
    // becomes empty text, which ends in the "did not start" exit below.
    gchar* line = g_data_input_stream_read_line_utf8(out, nullptr, nullptr, nullptr);
    std::string text = line ? line : "";
    g_free(line);
    g_object_unref(out);
    auto at = text.find("http://");
    if (at == std::string::npos) {
        std::fprintf(stderr, "plenta-server did not start\n");
        std::exit(1);
    }
    s.url = text.substr(at);
    return s;
}

// Each Http owns one SoupSession, so a worker that keeps its own instance reuses one keep-alive
// connection for all its calls. Paths are joined as base + "/api/" + path.
class Http {
  public:
    explicit Http(std::string base) : m_base(std::move(base)) {
        m_session = soup_session_new_with_options("timeout", 30, nullptr);
    }
    ~Http() { g_object_unref(m_session); }
    // Sends synchronously. The bearer header is added only for a non-empty token, and the JSON
    // body only for a non-null one. Any status of 300 or more ends the process, so callers get
    // back only parsed answers.
    json call(const char* method, const std::string& path, const std::string& token = "",
              const json& body = nullptr, int* status = nullptr) {
        SoupMessage* msg = soup_message_new(method, (m_base + "/api/" + path).c_str());
        if (!token.empty())
            soup_message_headers_replace(soup_message_get_request_headers(msg), "Authorization",
                                         ("Bearer " + token).c_str());
        if (!body.is_null()) {
            std::string text = body.dump();
            GBytes* b = g_bytes_new(text.data(), text.size());
            soup_message_set_request_body_from_bytes(msg, "application/json", b);
            g_bytes_unref(b);
        }
        GBytes* answer = soup_session_send_and_read(m_session, msg, nullptr, nullptr);
        int code = static_cast<int>(soup_message_get_status(msg));
        if (status)
            *status = code;
        json out;
        if (answer) {
            gsize n = 0;
            auto* d = static_cast<const char*>(g_bytes_get_data(answer, &n));
            // With exceptions turned off, a body that is not JSON, such as the empty body of a
            // 204, yields a discarded value instead of throwing.
            out = json::parse(d, d + n, nullptr, false);
            g_bytes_unref(answer);
        }
        g_object_unref(msg);
        if (code >= 300) {
            std::fprintf(stderr, "%s %s answered %d\n", method, path.c_str(), code);
            std::exit(1);
        }
        return out;
    }

  private:
    std::string m_base;
    SoupSession* m_session;
};

// The access token plus the ids of the activities this user owns; the tracking steps use the first
// two ids.
struct User {
    std::string token;
    std::vector<long long> activities;
};

// Signs up bench<n>@example.com and creates three activities. n must differ between users of one
// run, because a second signup with the same email answers an error status and exits.
User make_user(const std::string& url, int n) {
    Http http(url);
    std::string email = "bench" + std::to_string(n) + "@example.com";
    auto r = http.call("POST", "auth/signup/", "",
                       {{"email", email},
                        {"password", "bench-password"},
                        {"password_confirm", "bench-password"},
                        {"timezone", "Europe/Berlin"}});
    // The signup answer carries the token pair under "tokens"; only the access token is kept.
    User u{r["tokens"]["access"], {}};
    for (const char* name : {"Focus", "Email", "Break"})
        u.activities.push_back(
            http.call("POST", "activities/", u.token, {{"name", name}})["id"].get<long long>());
    return u;
}

using Samples = std::map<std::string, std::vector<double>>;

// Sorts v in place and picks index round(p*(n-1)), so v must not be empty. For n=300 and p=0.99,
// 0.99*299+0.5 = 296.51 gives index 296; for p=0.5, 149.5+0.5 gives 150.
double percentile(std::vector<double>& v, double p) {
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Rate is the sample count over the wall time of the whole run. With 8 users it is therefore the
// combined throughput of all workers, not a per-user figure.
void report(const char* title, int users, Samples& samples, double seconds) {
    for (auto& [op, v] : samples) {
        double total = static_cast<double>(v.size());
        std::printf(
            "%-22s %2d user%s  %6.0f round trips/s   p50 %6.2f ms   p99 %6.2f ms   (n=%zu)\n",
            (std::string(title) + " " + op).c_str(), users, users == 1 ? " " : "s", total / seconds,
            percentile(v, 0.50), percentile(v, 0.99), v.size());
    }
}

// Each worker repeats its sequence `rounds` times; all latencies are collected per operation.
template <typename Step>
void run(const char* title, const std::string& url, std::vector<User>& users, int concurrency,
         int rounds, Step step) {
    // One clock spans thread creation through the last join, so the reported seconds include
    // start-up and the final merges.
    Samples all;
    std::mutex lock;
    auto begin = Clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < concurrency; ++w)
        workers.emplace_back([&, w] {
            Http http(url);
            Samples mine;
            for (int r = 0; r < rounds; ++r)
                step(http, users[static_cast<size_t>(w)], mine);
            // Samples are merged only after the loop, so the timed calls never wait on this mutex.
            std::lock_guard g(lock);
            for (auto& [op, v] : mine)
                all[op].insert(all[op].end(), v.begin(), v.end());
        });
    for (auto& t : workers)
        t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    report(title, concurrency, all, seconds);
}

// Times one call of f in milliseconds and appends the result under the name op.
void timed(Samples& s, const char* op, const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    s[op].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
}

// What one sync to this disk costs: the floor under every durable write.
void report_fsync_floor(const std::string& dir) {
    // The probe file sits in the server's scratch directory, on the same file system as its
    // database. The measurement is silently skipped if the file cannot be created.
    std::string path = dir + "/fsync-probe";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    std::vector<double> v;
    char block[4096] = {};
    // Each round appends a fresh 4 KiB block before syncing, so every fdatasync has new data to
    // flush. The loop stops at the first short write.
    for (int i = 0; i < 200; ++i) {
        if (::write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block))
            break;
        auto t0 = Clock::now();
        ::fdatasync(fd);
        v.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    ::close(fd);
    ::unlink(path.c_str());
    if (v.empty())
        return;
    std::printf("fdatasync of this disk   p50 %6.2f ms   p99 %6.2f ms   (every write below waits "
                "for at least one)\n",
                percentile(v, 0.50), percentile(v, 0.99));
}

// Formats epoch milliseconds as UTC ISO 8601 with three fraction digits. The remainder is padded
// by adding 1000 and dropping the leading digit: 7 gives "1007", then "007".
std::string iso(long long ms) {
    GDateTime* dt = g_date_time_new_from_unix_utc(ms / 1000);
    gchar* text = g_date_time_format(dt, "%Y-%m-%dT%H:%M:%S");
    std::string out = std::string(text) + "." + std::to_string(1000 + ms % 1000).substr(1) + "Z";
    g_free(text);
    g_date_time_unref(dt);
    return out;
}

// Statistics for a year and histories of 60 months over 100 000 entries of one user.
void bench_statistics(const std::string& url) {
    // 100 000 entries are sent as 20 offline uploads of 5 000 each.
    const int kEntries = 100000, kBatch = 5000;
    Http http(url);
    // Number 100 keeps this email apart from the users 0 to 7 that main signs up.
    User u = make_user(url, 100);
    std::vector<long long> areas;
    for (const char* name : {"Work", "Health", "Home"})
        areas.push_back(http.call("POST", "areas/", u.token, {{"name", name}})["id"]);
    // Seven more activities cycle through three area shapes: i = 0, 3, 6 all to the first area; i
    // = 1, 4 split 60/40 over the other two; i = 2, 5 with no areas. Together with the three from
    // make_user this makes ten activities.
    for (int i = 0; i < 7; ++i) {
        json assignments = json::array();
        if (i % 3 == 0)
            assignments = {{{"area_id", areas[0]}, {"percentage", 100}}};
        else if (i % 3 == 1)
            assignments = {{{"area_id", areas[1]}, {"percentage", 60}},
                           {{"area_id", areas[2]}, {"percentage", 40}}};
        u.activities.push_back(http.call(
            "POST", "activities/", u.token,
            {{"name", "Activity " + std::to_string(i)}, {"assignments", assignments}})["id"]);
    }
    long long now = g_get_real_time() / 1000;
    // Entries start 10 minutes apart, so 100 000 of them span 1 000 000 minutes, which is 694 days
    // at 144 slots a day. The last one starts 1 h 10 min before now and ends 1 h 2 min before now,
    // so all of them lie in the past.
    long long t = now - 10LL * 60000 * kEntries - 3600000;
    auto load_start = Clock::now();
    for (int b = 0; b < kEntries / kBatch; ++b) {
        json segments = json::array();
        // Each entry lasts 8 minutes inside its 10-minute slot, so consecutive entries never
        // overlap.
        for (int i = 0; i < kBatch; ++i, t += 10 * 60000) {
            int n = b * kBatch + i;
            segments.push_back(
                {{"client_id", "bench-" + std::to_string(n)},
                 {"server_id", nullptr},
                 {"activity_id", u.activities[static_cast<size_t>(n) % u.activities.size()]},
                 {"start_time", iso(t)},
                 {"end_time", iso(t + 8 * 60000)}});
        }
        http.call("POST", "time-tracking/sync-offline/", u.token,
                  {{"segments", segments}, {"client_now", iso(g_get_real_time() / 1000)}});
    }
    std::printf("loaded %d entries over %d days in %.1f s (offline uploads of %d)\n", kEntries,
                kEntries / 144, std::chrono::duration<double>(Clock::now() - load_start).count(),
                kBatch);
    // The date part (YYYY-MM-DD) of a day 400 days back, well inside the roughly 694 loaded days.
    std::string year_anchor = iso(now - 400LL * 86400000).substr(0, 10);
    struct Query {
        const char* name;
        std::string path;
    } queries[] = {
        {"statistics year by activity",
         "statistics/?group_by=activity&period_type=year&date=" + year_anchor},
        {"statistics year by area", "statistics/?group_by=area&period_type=year&date=" +
                                        year_anchor + "&percentage_base=all_time"},
        {"history 60 months activity",
         "statistics/history/?item_type=activity&item_id=" + std::to_string(u.activities[0]) +
             "&period_type=month&count=60"},
        {"history 60 months area", "statistics/history/?item_type=area&item_id=" +
                                       std::to_string(areas[1]) + "&period_type=month&count=60"},
    };
    for (const auto& q : queries) {
        std::vector<double> v;
        // Five untimed calls come first so the timed 100 are not skewed by the first query on this
        // data.
        for (int i = 0; i < 5; ++i)
            http.call("GET", q.path, u.token);
        for (int i = 0; i < 100; ++i) {
            auto t0 = Clock::now();
            http.call("GET", q.path, u.token);
            v.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf("%-30s p50 %7.2f ms   p99 %7.2f ms   (n=%zu)\n", q.name, percentile(v, 0.5),
                    percentile(v, 0.99), v.size());
    }
}

} // namespace

// Arguments are the server binary, an optional parent directory for the data (default: the temp
// directory), and optional rounds (default 300).
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLENTA_SERVER [DATA_PARENT_DIR] [ROUNDS]\n", argv[0]);
        return 2;
    }
    std::string parent = argc > 2 ? argv[2] : g_get_tmp_dir();
    int rounds = argc > 3 ? std::atoi(argv[3]) : 300;
    Server server = start_server(argv[1], parent);
    std::printf("plenta-server at %s, data in %s (synchronous=FULL, WAL)\n", server.url.c_str(),
                server.dir.c_str());

    report_fsync_floor(server.dir);
    std::vector<User> users;
    // Eight users, one for each worker in the 8-way runs.
    for (int i = 0; i < 8; ++i)
        users.push_back(make_user(server.url, i));

    // One round is start, switch, stop. Ending with stop leaves the user idle, so the next round's
    // start begins from the same state.
    auto tracking = [](Http& http, User& u, Samples& s) {
        timed(s, "start", [&] {
            http.call("POST", "time-tracking/start/", u.token, {{"activity_id", u.activities[0]}});
        });
        timed(s, "switch", [&] {
            http.call("POST", "time-tracking/switch/", u.token, {{"activity_id", u.activities[1]}});
        });
        timed(s, "stop", [&] { http.call("POST", "time-tracking/stop/", u.token); });
    };
    auto current = [](Http& http, User& u, Samples& s) {
        timed(s, "current", [&] { http.call("GET", "time-tracking/current/", u.token); });
    };

    // Warm up: connections, statement cache, page cache.
    run("warm-up", server.url, users, 8, 10, tracking);
    std::printf("\n");
    for (int concurrency : {1, 8}) {
        // With the default of 300 rounds, one user runs 300 tracking rounds and 900 current reads.
        // Eight users run 100 and 300 each, for 800 and 2400 in total.
        int per_worker = concurrency == 1 ? rounds : std::max(1, rounds / 3);
        run("tracking", server.url, users, concurrency, per_worker, tracking);
        run("tracking", server.url, users, concurrency, per_worker * 3, current);
    }

    std::printf("\n");
    bench_statistics(server.url);

    // The server is stopped and awaited before its log is read or its directory removed.
    g_subprocess_send_signal(server.process, SIGTERM);
    g_subprocess_wait(server.process, nullptr, nullptr);
    if (getenv("PLENTA_BENCH_KEEP_LOG")) {
        std::string cmd = "cat '" + server.dir + "/server.log' >&2";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "no server log\n");
    }
    // Removes the data, the log and the directory itself.
    std::string cmd = "rm -rf '" + server.dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", server.dir.c_str());
    return 0;
}
