// LD_PRELOAD helper for the track benchmark: in the first web view that loads a page, polls
// the script in $PLENTA_BENCH_PROBE every 10 ms until it answers a non-empty text, writes that
// text to $PLENTA_BENCH_READY_FILE, then evaluates $PLENTA_BENCH_REPORT once a second and
// writes its answer to $PLENTA_BENCH_REPORT_FILE. The page itself is never changed.
#include <dlfcn.h>
#include <fstream>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace {

// Set once, so only the first view passed to webkit_web_view_load_uri gets the load handler.
bool g_watching = false;
constexpr guint kProbeIntervalMs = 10;
constexpr guint kReportIntervalMs = 1000;

// An unset variable reads as empty, which probe and report treat as turned off.
std::string env(const char* name) {
    const char* value = g_getenv(name);
    return value ? value : "";
}

// A failed evaluation and a non-string answer both yield empty text, which on_probe reads as "not
// ready yet".
std::string string_result(WebKitWebView* view, GAsyncResult* result) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
    std::string text;
    if (value) {
        if (jsc_value_is_string(value)) {
            char* s = jsc_value_to_string(value);
            text = s ? s : "";
            g_free(s);
        }
        g_object_unref(value);
    }
    return text;
}

void evaluate(WebKitWebView* view, const std::string& script, GAsyncReadyCallback done) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, done,
                                        nullptr);
}

void report(WebKitWebView* view);

// Each write truncates, so the report file holds only the latest non-empty answer. The next
// evaluation is scheduled after every answer, so reporting runs for as long as the view exists.
void on_report(GObject* source, GAsyncResult* result, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(source);
    std::string text = string_result(view, result);
    if (!text.empty())
        std::ofstream(env("PLENTA_BENCH_REPORT_FILE")) << text << "\n";
    g_timeout_add(
        kReportIntervalMs,
        [](gpointer v) -> gboolean {
            report(WEBKIT_WEB_VIEW(v));
            return G_SOURCE_REMOVE;
        },
        view);
}

// Either variable being empty ends the report chain, including one already running.
void report(WebKitWebView* view) {
    if (env("PLENTA_BENCH_REPORT").empty() || env("PLENTA_BENCH_REPORT_FILE").empty())
        return;
    evaluate(view, env("PLENTA_BENCH_REPORT"), on_report);
}

void probe(WebKitWebView* view);

// Retries every 10 ms until the probe script answers text. It then writes the ready file once and
// hands over to the report loop.
void on_probe(GObject* source, GAsyncResult* result, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(source);
    std::string text = string_result(view, result);
    if (text.empty()) {
        g_timeout_add(
            kProbeIntervalMs,
            [](gpointer v) -> gboolean {
                probe(WEBKIT_WEB_VIEW(v));
                return G_SOURCE_REMOVE;
            },
            view);
        return;
    }
    std::ofstream(env("PLENTA_BENCH_READY_FILE")) << text << "\n";
    report(view);
}

void probe(WebKitWebView* view) {
    evaluate(view, env("PLENTA_BENCH_PROBE"), on_probe);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // Starts polling only on the first commit, even if the watched view later loads more pages.
    static bool started = false;
    if (event == WEBKIT_LOAD_COMMITTED && !started) {
        started = true;
        probe(view);
    }
}

} // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    using Real = void (*)(WebKitWebView*, const gchar*);
    // The real WebKit function is found once through RTLD_NEXT, and every call is still passed on
    // to it.
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
    if (!g_watching && !env("PLENTA_BENCH_PROBE").empty()) {
        g_watching = true;
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    }
    real(view, uri);
}
