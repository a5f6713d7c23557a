#pragma once

// Version differences of GTK and WebKitGTK live here and nowhere else.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "WebKitGTK 2.40 or later is required (script messages with replies)"
#endif

namespace plenta::compat {

// Runs a script in the page's main world, ignoring the result.
inline void run_script(WebKitWebView* view, const char* script) {
    webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

inline WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                                   bool controlled_by_automation) {
    return WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
        "is-controlled-by-automation", controlled_by_automation ? TRUE : FALSE, nullptr));
}

} // namespace plenta::compat
