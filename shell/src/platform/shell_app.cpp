/*
 * Hosts the GTK application: it builds one WebKit context with a private URI scheme served from
 * embedded assets, then opens the configured page windows or, under automation, waits for driver
 * sessions to ask for views, and keeps a tray icon running. Each window is a heap Window record
 * owned by m_windows under its label. That record's pointer is the user data of every signal
 * handler, so forget_window and the destructor must disconnect those handlers before the record is
 * freed. Private pages call the shell through one script message handler; handle_message checks
 * origin, capability and operation lists before passing the call to a dispatcher, whose answer
 * travels back through a shared PendingReply. emit pushes events the other way by running a
 * dispatch script in each private page.
 */
#include "shell_app.h"

#include "core/dispatch.h"
#include "core/environment.h"
#include "core/icon.h"
#include "desktop.h"

#include <iostream>

namespace plenta {

// Bridge source injected into every private page view; new_page_view replaces its window-label
// placeholder with the JSON-quoted label.
extern const char* const kBridgeScript;

namespace {

// One name serves both as the handler registered on each private content manager and as the detail
// of the signal adopt_view connects, so the two stay in step.
constexpr const char* kMessageHandler = "plenta";

// Strips every leading slash before joining, so "index.html", "/index.html" and "//index.html" all
// give kPrivateOrigin + "/index.html"; an empty page gives the origin plus a single slash.
std::string private_url(std::string_view page) {
    while (!page.empty() && page.front() == '/')
        page.remove_prefix(1);
    return std::string(kPrivateOrigin) + "/" + std::string(page);
}

// Linear exact-match scan of the compiled-in window labels the capability covers; a window outside
// this list may call no command or operation at all.
bool in_capability(const std::string& label) {
    for (auto window : kCapabilityWindows) {
        if (window == label)
            return true;
    }
    return false;
}

// Exact-match scan of the compiled-in operation names; only names containing a colon are checked
// here.
bool operation_allowed(const std::string& name) {
    for (auto op : kAllowedOperations) {
        if (op == name)
            return true;
    }
    return false;
}

// The reply handle and the script context it answers into, released once.
struct PendingReply {
    // Takes its own reference on both handles so the answer can still be returned after the signal
    // handler has returned.
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    // Copying is deleted because a copy would unref the same objects a second time.
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    // Runs when the last Reply closure sharing this record is destroyed, whether or not it was
    // ever called.
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

} // namespace

// Copies the window fields of a configuration entry; x, y, maximized and fullscreen are not copied
// and keep their PageWindowSpec defaults.
PageWindowSpec spec_from_config(const WindowConfig& config) {
    PageWindowSpec spec;
    spec.label = config.label;
    spec.page = config.page;
    spec.title = config.title;
    spec.width = config.width;
    spec.height = config.height;
    spec.min_width = config.min_width;
    spec.min_height = config.min_height;
    spec.center = config.center;
    spec.resizable = config.resizable;
    spec.decorations = config.decorations;
    spec.transparent = config.transparent;
    spec.always_on_top = config.always_on_top;
    spec.skip_taskbar = config.skip_taskbar;
    spec.focus = config.focus;
    spec.visible = config.visible;
    return spec;
}

// A duplicate native command name aborts construction with logic_error, which run_shell reports as
// a start failure; register_operations fills the separate dispatcher for colon-named operations.
ShellApp::ShellApp(const ShellOptions& options) : m_options(options), m_assets(embedded_assets()) {
    if (!register_native_commands(m_commands))
        throw std::logic_error("a native command name is registered twice");
    register_operations();
}

// Handlers are disconnected before the records are cleared so that no signal raised while GTK
// tears the widgets down reaches a freed Window; each reference is dropped only if activate or run
// created it.
ShellApp::~ShellApp() {
    for (auto& [label, window] : m_windows) {
        g_signal_handlers_disconnect_by_data(window->window, window.get());
        g_signal_handlers_disconnect_by_data(window->view, window.get());
        if (window->content)
            g_signal_handlers_disconnect_by_data(window->content, window.get());
    }
    m_windows.clear();
    if (m_context)
        g_object_unref(m_context);
    if (m_app)
        g_object_unref(m_app);
}

int ShellApp::run(const char* argv0) {
    // Prefers the resolved path of the running binary; argv0 is used only when /proc/self/exe
    // cannot be read.
    char* self = g_file_read_link("/proc/self/exe", nullptr);
    m_executable = self ? self : argv0;
    g_free(self);

    // A driven shell must not hand over to (or take over from) a normal instance.
    GApplicationFlags flags = m_options.automation == AutomationMode::On
                                  ? G_APPLICATION_NON_UNIQUE
                                  : G_APPLICATION_DEFAULT_FLAGS;
    m_app = gtk_application_new(std::string(kAppId).c_str(), flags);
    // All setup happens in activate, which GApplication emits in the primary instance, and again
    // there when a later launch hands over.
    g_signal_connect(m_app, "activate", G_CALLBACK(on_activate), this);
    // Arguments are not ours to interpret; the running instance would ignore them anyway.
    char* args[] = {const_cast<char*>(argv0), nullptr};
    int status = g_application_run(G_APPLICATION(m_app), 1, args);
    // An exit code set by a failed start wins over the loop's status; otherwise the status of
    // g_application_run is returned.
    return m_exit_code != 0 ? m_exit_code : status;
}

void ShellApp::on_activate(GApplication*, gpointer self) {
    // Static trampoline: the ShellApp pointer arrives as the signal's user data.
    static_cast<ShellApp*>(self)->activate();
}

void ShellApp::activate() {
    if (m_started) {
        // A second start handed over to us.
        present_main();
        return;
    }
    // Set before any setup so the one-time work below runs at most once per process.
    m_started = true;
    create_context();

    // Static, so the pixbuf is built on the first activation only; it wraps the compiled-in RGBA
    // data without copying and with no destroy notify, 4 bytes per pixel, e.g. a 64-pixel icon has
    // rows of 256 bytes.
    static auto* icon =
        gdk_pixbuf_new_from_data(kAppIconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kAppIconSize,
                                 kAppIconSize, kAppIconSize * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon);

    if (m_options.automation == AutomationMode::On) {
        // Windows come from the driver's sessions; keep running between them.
        g_application_hold(G_APPLICATION(m_app));
    } else {
        // Windows open in configuration order; the first failure prints its error, sets exit code
        // 1 and quits, and start is then never reached.
        for (const auto& config : kConfiguredWindows) {
            std::string error;
            if (!create_page_window(spec_from_config(config), error)) {
                std::cerr << "plenta: cannot open the window \"" << config.label << "\": " << error
                          << "\n";
                m_exit_code = 1;
                g_application_quit(G_APPLICATION(m_app));
                return;
            }
        }
    }
    // Reached only when every configured window opened, or in automation mode.
    start();
}

// The set-up step: there is no start without a tray icon.
void ShellApp::start() {
    // The tray callbacks look up the main window at click time, so they do nothing while no window
    // labelled main exists and work again once one is created.
    auto error = m_tray.create({
        .show =
            [this] {
                if (auto* main = find("main")) {
                    gtk_widget_show(GTK_WIDGET(main->window));
                    gtk_window_present(main->window);
                }
            },
        .hide =
            [this] {
                if (auto* main = find("main"))
                    gtk_widget_hide(GTK_WIDGET(main->window));
            },
        .quit = [this] { g_application_quit(G_APPLICATION(m_app)); },
    });
    // A tray error is fatal: it quits with exit code 1, which run returns.
    if (error) {
        std::cerr << "plenta: cannot start: the tray icon could not be created: " << *error << "\n";
        m_exit_code = 1;
        g_application_quit(G_APPLICATION(m_app));
    }
}

// Restores the main window for a handed-over start: show in case it was hidden, deiconify in case
// it was minimised, then present to raise it; with no main window nothing happens.
void ShellApp::present_main() {
    auto* main = find("main");
    if (!main)
        return;
    gtk_widget_show(GTK_WIDGET(main->window));
    gtk_window_deiconify(main->window);
    gtk_window_present(main->window);
}

void ShellApp::create_context() {
    // Website data and cache live in folders named by the application id under the user data and
    // cache directories.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), std::string(kAppId).c_str(), nullptr);
    gchar* cache_dir =
        g_build_filename(g_get_user_cache_dir(), std::string(kAppId).c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    m_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // The private scheme is answered by serve and registered as secure and CORS-enabled, so its
    // pages count as a secure origin and may make cross-origin requests to it.
    webkit_web_context_set_sandbox_enabled(m_context, TRUE);
    webkit_web_context_register_uri_scheme(m_context, std::string(kPrivateScheme).c_str(),
                                           on_scheme_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(m_context);
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(kPrivateScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        security, std::string(kPrivateScheme).c_str());

    // Only in automation mode may the context be driven; each new session is then set up in
    // on_automation_started.
    if (m_options.automation == AutomationMode::On) {
        webkit_web_context_set_automation_allowed(m_context, TRUE);
        g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
}

void ShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<ShellApp*>(self)->serve(request);
}

void ShellApp::serve(WebKitURISchemeRequest* request) {
    // A URI that fails to parse gives an empty path and the wrong-host result; a wrong host and a
    // path serve_asset cannot find both end in the 404 text.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    bool right_host = parsed && g_uri_get_host(parsed) && kPrivateHost == g_uri_get_host(parsed);
    std::string path = parsed ? g_uri_get_path(parsed) : "";
    if (parsed)
        g_uri_unref(parsed);

    std::optional<ServedAsset> asset;
    if (right_host)
        asset = serve_asset(m_assets, path);

    GBytes* bytes;
    const char* content_type;
    int status;
    if (asset) {
        // The asset bytes move into a heap string that the GBytes owns and deletes in its free
        // function, so the data lives as long as the stream reading from it.
        auto* owned = new std::string(std::move(asset->bytes));
        bytes = g_bytes_new_with_free_func(
            owned->data(), owned->size(), [](gpointer s) { delete static_cast<std::string*>(s); },
            owned);
        // Interned so the pointer outlives asset, which is destroyed when serve returns.
        content_type = g_intern_string(asset->content_type.c_str());
        status = 200;
    } else {
        // Static text needs no free function, so g_bytes_new_static wraps it without ownership.
        static constexpr std::string_view kMissing =
            "This build of Plenta has no interface to show.";
        bytes = g_bytes_new_static(kMissing.data(), kMissing.size());
        content_type = "text/plain";
        status = 404;
    }
    // The size is read before the local GBytes reference is dropped; the memory stream holds its
    // own reference to the bytes.
    gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    // Without an explicit header, fetch() in the page sees no content type at all.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    // Only 200 and 404 occur here, so the reason phrase follows from the status.
    webkit_uri_scheme_response_set_status(response, status, status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// A view counts as private only when its current URI has exactly the private scheme and host, no
// explicit port and no user info; a missing or unparsable URI is not private, and a private host
// with a port added, say :80, fails too.
bool ShellApp::is_private_page(WebKitWebView* view) const {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri)
        return false;
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed)
        return false;
    bool ours = g_uri_get_scheme(parsed) && kPrivateScheme == g_uri_get_scheme(parsed) &&
                g_uri_get_host(parsed) && kPrivateHost == g_uri_get_host(parsed) &&
                g_uri_get_port(parsed) == -1 && !g_uri_get_userinfo(parsed);
    g_uri_unref(parsed);
    return ours;
}

WebKitWebView* ShellApp::new_page_view(const std::string& label,
                                       WebKitUserContentManager** content_out) {
    // The reply-capable handler is registered under kMessageHandler in the default script world
    // (null world name).
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                           nullptr);
    std::string source = kBridgeScript;
    const std::string placeholder = "__PLENTA_WINDOW_LABEL__";
    // The label is JSON-encoded, quotes and escapes included, so the label main becomes the
    // literal "main" in the script; only the first placeholder is replaced.
    source.replace(source.find(placeholder), placeholder.size(), Json(label).dump());
    // Injected into the top frame only and before any page script runs, so the bridge exists from
    // the page's first line.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    WebKitWebView* view =
        compat::new_web_view(m_context, content, m_options.automation == AutomationMode::On);
    *content_out = content;
    // The pointer already stored in content_out is borrowed from here on, since this function
    // drops its own reference.
    g_object_unref(content);
    return view;
}

// Creates the record, puts the view into a new application window, connects every signal with the
// record as user data, and stores it under label, overwriting any record of that label, so callers
// check find first. A null content means the window never receives script messages.
ShellApp::Window* ShellApp::adopt_view(const std::string& label, const std::string& title,
                                       WebKitWebView* view, WebKitUserContentManager* content,
                                       bool ours) {
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    w->app = this;
    w->label = label;
    w->view = view;
    w->content = content;
    w->ours = ours;
    w->window = GTK_WINDOW(gtk_application_window_new(m_app));
    gtk_window_set_title(w->window, title.c_str());
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(view));

    // destroy ends the record through forget_window; delete-event can veto a close;
    // configure-event reports moves; the view signals cover drag presses, page-initiated close,
    // popups and navigation policy.
    g_signal_connect(w->window, "destroy", G_CALLBACK(on_window_destroy), w);
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), w);
    g_signal_connect(w->window, "configure-event", G_CALLBACK(on_configure), w);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), w);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), w);
    g_signal_connect(view, "create", G_CALLBACK(on_view_create), w);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), w);
    if (content) {
        // A detailed signal, so only messages for the shell's handler name reach
        // on_script_message.
        std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
        g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), w);
    }
    m_windows[label] = std::move(owned);
    return w;
}

ShellApp::Window* ShellApp::create_page_window(const PageWindowSpec& spec, std::string& error) {
    // An empty label and a label already in use are both refused before any widget is made.
    if (spec.label.empty()) {
        error = "a window needs a label";
        return nullptr;
    }
    if (find(spec.label)) {
        error = "a window labelled \"" + spec.label + "\" already exists";
        return nullptr;
    }
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = new_page_view(spec.label, &content);
    // ours is true: only windows built here can reach the command path of handle_message.
    Window* w = adopt_view(spec.label, spec.title, view, content, true);

    GtkWindow* win = w->window;
    gtk_window_set_default_size(win, spec.width, spec.height);
    // A minimum is set when either side is positive; the other side is passed as given, e.g. 400
    // by 0 bounds the width while 0 puts no lower bound on the height.
    if (spec.min_width > 0 || spec.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = spec.min_width;
        geometry.min_height = spec.min_height;
        gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(win, spec.resizable);
    gtk_window_set_decorated(win, spec.decorations);
    gtk_window_set_keep_above(win, spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(win, spec.skip_taskbar);
    // The skip-taskbar option also hides the window from pagers.
    gtk_window_set_skip_pager_hint(win, spec.skip_taskbar);
    gtk_window_set_focus_on_map(win, spec.focus);
    // Transparency uses an RGBA visual when the screen offers one, an app-paintable window, and a
    // fully clear web view background.
    if (spec.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(win));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
            gtk_widget_set_visual(GTK_WIDGET(win), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(win), TRUE);
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view, &clear);
    }
    // An explicit position needs both coordinates; with only one or none, centering applies if
    // requested.
    if (spec.x && spec.y)
        gtk_window_move(win, *spec.x, *spec.y);
    else if (spec.center) {
        gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        // Centre once: a window shown again after hiding keeps the place the user gave it.
        g_signal_connect(win, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) {
                             gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_NONE);
                             return FALSE;
                         }),
                         nullptr);
    }
    if (spec.maximized)
        gtk_window_maximize(win);
    if (spec.fullscreen)
        gtk_window_fullscreen(win);

    // The page loads only after all window settings are applied; the view is shown even when the
    // window starts hidden, so showing the window later displays the page at once.
    webkit_web_view_load_uri(view, private_url(spec.page).c_str());
    gtk_widget_show(GTK_WIDGET(view));
    if (spec.visible)
        gtk_widget_show(GTK_WIDGET(win));
    return w;
}

// Opens an arbitrary URL in a window that is not ours, with no content manager in its record, so
// it receives no script messages, and its ours flag keeps emit and close interception away from
// it. The optional hook can veto navigations in on_decide_policy. Returns an error text, or
// nullopt on success.
std::optional<std::string> ShellApp::open_remote_window(const RemoteWindowSpec& spec,
                                                        NavigationHook on_navigation) {
    if (spec.label.empty())
        return "a window needs a label";
    if (find(spec.label))
        return "a window labelled \"" + spec.label + "\" already exists";
    // The URL is only checked to parse as an absolute URI; the parsed form is discarded and the
    // original string is loaded.
    GUri* parsed = g_uri_parse(spec.url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return "invalid address: " + spec.url;
    g_uri_unref(parsed);
    // No bridge and no message handler: the page can call nothing.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitWebView* view =
        compat::new_web_view(m_context, content, m_options.automation == AutomationMode::On);
    g_object_unref(content);
    // Passing nullptr as content means no script message handler is connected for this window.
    Window* w = adopt_view(spec.label, spec.title, view, nullptr, false);
    w->navigation = std::move(on_navigation);
    gtk_window_set_default_size(w->window, spec.width, spec.height);
    gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
    webkit_web_view_load_uri(view, spec.url.c_str());
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(w->window));
    return std::nullopt;
}

bool ShellApp::has_window(const std::string& label) const {
    return find(label) != nullptr;
}

// gtk_window_close goes through delete-event, so a private page that intercepts close gets a close
// request instead of closing.
void ShellApp::close_window(const std::string& label) {
    if (auto* w = find(label))
        gtk_window_close(w->window);
}

ShellApp::Window* ShellApp::find(const std::string& label) const {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

void ShellApp::forget_window(Window* w) {
    // Disconnect handlers to avoid callbacks into a window record that is gone.
    g_signal_handlers_disconnect_by_data(w->window, w);
    g_signal_handlers_disconnect_by_data(w->view, w);
    if (w->content)
        g_signal_handlers_disconnect_by_data(w->content, w);
    // Erasing frees the record, so w must not be used after this line; it runs from the destroy
    // handler while GTK is still tearing the window down.
    m_windows.erase(w->label);
}

void ShellApp::emit(const std::string& event, const Json& payload,
                    std::optional<std::string> label) {
    // Dumped on one line with non-ASCII characters escaped and invalid UTF-8 replaced rather than
    // throwing, so the text can be inlined into the script.
    Json message = {{"event", event}, {"payload", payload}};
    // The guard makes the script do nothing on a page that has no bridge object.
    std::string script = "window.__PLENTA_SHELL__&&window.__PLENTA_SHELL__.__dispatch(" +
                         message.dump(-1, ' ', true, Json::error_handler_t::replace) + ")";
    // With a label only that window is reached, without one every window; remote windows and
    // windows that navigated away are skipped.
    for (auto& [name, w] : m_windows) {
        if (label && name != *label)
            continue;
        if (w->ours && is_private_page(w->view))
            compat::run_script(w->view, script.c_str());
    }
}

// Returning TRUE tells WebKit the reply is taken over; the Reply closure answers it now or later.
gboolean ShellApp::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                     WebKitScriptMessageReply* reply, gpointer window) {
    auto* w = static_cast<Window*>(window);
    w->app->handle_message(w, message, reply);
    return TRUE;
}

void ShellApp::handle_message(Window* w, JSCValue* message, WebKitScriptMessageReply* reply) {
    // Reply and context are wrapped in a shared record so the Reply closure can be moved into a
    // dispatcher and answer later; the envelope is returned to the page as a JS string.
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    Reply answer = [pending](CommandResult result) {
        std::string envelope = result.to_envelope();
        JSCValue* value = jsc_value_new_string(pending->context, envelope.c_str());
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
    };

    // Checked on every call: the window may have navigated to a remote page since.
    if (!w->ours || !is_private_page(w->view)) {
        answer(CommandResult::error("this page is not allowed to call the shell"));
        return;
    }
    CommandCall call;
    call.window_label = w->label;
    call.host = this;
    Json parsed;
    // Only string messages are parsed, with exceptions turned off; any other value leaves parsed
    // null, which fails the shape check below.
    if (jsc_value_is_string(message)) {
        char* text = jsc_value_to_string(message);
        parsed = Json::parse(text, nullptr, false);
        g_free(text);
    }
    if (!parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        answer(CommandResult::error("malformed call: expected a command name and arguments"));
        return;
    }
    call.name = parsed["cmd"].get<std::string>();
    // A missing args becomes an empty object; a present args of any type is passed on unchanged.
    call.args = parsed.value("args", Json::object());
    // Checked after parsing so the error can name the command; a window outside the capability is
    // refused for every command.
    if (!in_capability(w->label)) {
        answer(CommandResult::error("`" + call.name + "` is not allowed in the window \"" +
                                    w->label + "\""));
        return;
    }
    // A colon marks an operation, which must also be on the allowed list and goes to m_operations;
    // any other name goes straight to the native commands.
    if (call.name.find(':') != std::string::npos) {
        if (!operation_allowed(call.name)) {
            answer(CommandResult::error("`" + call.name + "` is not allowed by the shell"));
            return;
        }
        m_operations.dispatch(std::move(call), std::move(answer));
        return;
    }
    m_commands.dispatch(std::move(call), std::move(answer));
}

void ShellApp::on_window_destroy(GtkWidget*, gpointer window) {
    auto* w = static_cast<Window*>(window);
    // Runs on destroy, the last signal the record receives, so the record is dropped here.
    w->app->forget_window(w);
}

gboolean ShellApp::on_delete(GtkWidget*, GdkEvent*, gpointer window) {
    auto* w = static_cast<Window*>(window);
    // The page decides; a hung page cannot keep its window open.
    if (w->ours && w->intercept_close && webkit_web_view_get_is_web_process_responsive(w->view) &&
        w->app->is_private_page(w->view)) {
        // The close-requested event goes only to this window's page; returning TRUE stops this
        // close.
        w->app->emit("plenta:close-requested", nullptr, w->label);
        return TRUE;
    }
    // FALSE lets GTK destroy the window, which in turn reaches forget_window.
    return FALSE;
}

// configure-event also fires on resizes; the event is emitted only when the position actually
// changed.
gboolean ShellApp::on_configure(GtkWidget* widget, GdkEvent*, gpointer window) {
    auto* w = static_cast<Window*>(window);
    int x = 0, y = 0;
    gtk_window_get_position(w->window, &x, &y);
    if (x != w->last_x || y != w->last_y) {
        w->last_x = x;
        w->last_y = y;
        int scale = gtk_widget_get_scale_factor(widget);
        // Positions are multiplied by the widget scale factor, e.g. (100, 50) at scale 2 is
        // reported as (200, 100).
        w->app->emit("plenta:window-moved", {{"x", x * scale}, {"y", y * scale}}, w->label);
    }
    return FALSE;
}

gboolean ShellApp::on_button_press(GtkWidget*, GdkEventButton* event, gpointer window) {
    auto* w = static_cast<Window*>(window);
    // Remembered so that a drag region can start a move from this press.
    w->press_button = event->button;
    w->press_x = event->x_root;
    w->press_y = event->y_root;
    // Root coordinates and the event time are stored together with the button, as a move started
    // from this press needs all four.
    w->press_time = event->time;
    return FALSE;
}

void ShellApp::on_view_close(WebKitWebView*, gpointer window) {
    // A page-initiated close destroys the GTK window directly, bypassing delete-event, so close
    // interception does not apply to it.
    gtk_widget_destroy(GTK_WIDGET(static_cast<Window*>(window)->window));
}

GtkWidget* ShellApp::on_view_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // Pages get new windows only through the bridge; web links go to the browser (see policy).
    return nullptr;
}

gboolean ShellApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer window) {
    auto* w = static_cast<Window*>(window);
    // Only navigation and new-window decisions are examined; any other decision keeps WebKit's
    // default by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    // The hook, set only on remote windows, is asked first and can block either kind of decision.
    if (w->navigation && w->navigation(target) == NavigationVerdict::Block) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // New-window requests never open inside the shell: http and https targets go to the desktop's
    // handler and every other scheme is dropped.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        if (target.starts_with("http://") || target.starts_with("https://"))
            open_with_desktop(target);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Ordinary navigations that the hook allows proceed with WebKit's default handling.
    return FALSE;
}

void ShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                     gpointer self) {
    // Names the application to the driver session by product name and a fixed version triple, then
    // routes the session's view requests to create_automation_view.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(kProductName).c_str());
    webkit_application_info_set_version(info, 2, 3, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* ShellApp::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<ShellApp*>(self)->create_automation_view();
}

// The driver's first window is the configured main window; later ones get labels of their
// own, which the capability does not cover.
WebKitWebView* ShellApp::create_automation_view() {
    PageWindowSpec spec;
    // While no main window exists the first configured entry is used; later labels count up from
    // automation-1, and the counter never goes back even after windows close.
    if (!find("main")) {
        spec = spec_from_config(kConfiguredWindows[0]);
    } else {
        spec.label = "automation-" + std::to_string(++m_automation_windows);
    }
    std::string error;
    // A failed window hands null back to the session, which then gets no view.
    Window* w = create_page_window(spec, error);
    return w ? w->view : nullptr;
}

int run_shell(const char* argv0, const ShellOptions& options) {
    try {
        // Catches exceptions from construction, such as the duplicate-command check, and from run,
        // printing them and returning 1.
        ShellApp app(options);
        return app.run(argv0);
    } catch (const std::exception& e) {
        std::cerr << "plenta: cannot start: " << e.what() << "\n";
        return 1;
    }
}

} // namespace plenta
