// The baseline: the least a WebKitGTK program needs to show the interface from a private
// scheme. Same window size, same pages, same sandbox; no bridge, no tray, no single instance.
//
//   plenta-bench-bare-window <ui dist dir>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

// UI dist directory from the command line; every request path is appended to it.
static std::string g_root;

// Matches by file suffix in table order, and the first match wins. Unknown suffixes get
// application/octet-stream.
static const char* content_type(const std::string& path) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/vnd.microsoft.icon"},
        {".woff2", "application/font-woff"},
        {".txt", "text/plain"},
        {".mp3", "audio/mpeg"}};
    for (auto& [ext, type] : types) {
        if (path.size() >= strlen(ext) &&
            path.compare(path.size() - strlen(ext), strlen(ext), ext) == 0)
            return type;
    }
    return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    std::string file = g_root + path;
    gchar* data = nullptr;
    gsize size = 0;
    if (path.find("..") != std::string::npos ||
        !g_file_get_contents(file.c_str(), &data, &size, nullptr)) {
        file = g_root + "/index.html";
        path = "/index.html";
        g_file_get_contents(file.c_str(), &data, &size, nullptr);
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(data, size, g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The type comes from the path after any fallback, so a fallback answer is labelled text/html.
    soup_message_headers_replace(headers, "Content-Type", content_type(path));
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_content_type(response, content_type(path));
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: plenta-bench-bare-window <ui dist dir>\n");
        return 2;
    }
    g_root = argv[1];
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    // Marking the scheme secure gives pages loaded from it a secure context.
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "bare");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    // This call goes through webkit_web_view_load_uri, the symbol the preloaded measuring helpers
    // replace.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
