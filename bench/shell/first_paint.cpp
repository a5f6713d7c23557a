// LD_PRELOAD helper: watches the first web view that loads a page and writes the page's
// first contentful paint, as milliseconds since the epoch, to $PLENTA_BENCH_PAINT_FILE.
// Preloaded into both programs, so both are measured the same way.
#include <dlfcn.h>
#include <fstream>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace {

bool g_watching = false;

const char* kProbe = "(() => { const e = performance.getEntriesByName('first-contentful-paint')[0];"
                     " return e ? String(performance.timeOrigin + e.startTime) : ''; })()";

void probe(WebKitWebView* view);

void on_result(GObject* source, GAsyncResult* result, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(source);
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, nullptr);
    std::string text;
    if (value) {
        char* s = jsc_value_to_string(value);
        text = s ? s : "";
        g_free(s);
        g_object_unref(value);
    }
    if (text.empty()) {
        g_timeout_add(
            10,
            [](gpointer v) -> gboolean {
                probe(WEBKIT_WEB_VIEW(v));
                return G_SOURCE_REMOVE;
            },
            view);
        return;
    }
    if (const char* file = g_getenv("PLENTA_BENCH_PAINT_FILE"))
        std::ofstream(file) << text << "\n";
}

void probe(WebKitWebView* view) {
    webkit_web_view_evaluate_javascript(view, kProbe, -1, nullptr, nullptr, nullptr, on_result,
                                        nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED)
        probe(view);
}

} // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    using Real = void (*)(WebKitWebView*, const gchar*);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
    if (!g_watching) {
        g_watching = true;
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    }
    real(view, uri);
}
