/*
 * Declares the platform application object. It implements ShellHost on top of a GTK application
 * and a WebKit web context. It answers custom-scheme requests through serve, receives script
 * messages from pages through handle_message, and keeps each open window in a map keyed by label.
 * GLib signals enter through the static on_* functions, which get the ShellApp or a Window as
 * their user-data pointer. PageWindowSpec carries the look of one page window, built from the
 * configuration by spec_from_config or from the page side.
 */
#pragma once

// The application object of the platform layer. Private to src/platform.

#include "compat.h"
#include "core/assets.h"
#include "core/commands.h"
#include "core/config.h"
#include "core/environment.h"
#include "core/host.h"
#include "shell.h"
#include "tray.h"

#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace plenta {

// How a window built from the page side or the configuration looks.
struct PageWindowSpec {
    // The text that has_window, close_window, emit and find use to pick out this window.
    std::string label;
    std::string page = "index.html";
    std::string title = std::string(kProductName);
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    std::optional<int> x;
    std::optional<int> y;
    bool center = false;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool focus = true;
    bool visible = true;
    bool maximized = false;
    bool fullscreen = false;
};

// Builds a page window spec from one window entry of the configuration.
PageWindowSpec spec_from_config(const WindowConfig& config);

class ShellApp final : public ShellHost {
  public:
    explicit ShellApp(const ShellOptions& options);
    ShellApp(const ShellApp&) = delete;
    ShellApp& operator=(const ShellApp&) = delete;
    ~ShellApp() override;

    int run(const char* argv0);

    std::optional<std::string> open_remote_window(const RemoteWindowSpec& spec,
                                                  NavigationHook on_navigation) override;
    bool has_window(const std::string& label) const override;
    void close_window(const std::string& label) override;
    void emit(const std::string& event, const Json& payload,
              std::optional<std::string> label) override;

    // One open window with its GTK window, web view and content manager. It is public so that the
    // static signal handlers, which receive it as their window pointer, can use it, and app leads
    // them back to the owning ShellApp.
    struct Window {
        ShellApp* app = nullptr;
        std::string label;
        GtkWindow* window = nullptr;
        WebKitWebView* view = nullptr;
        WebKitUserContentManager* content = nullptr;
        bool ours = true; // shows pages of the private origin, with the bridge
        bool intercept_close = false;
        NavigationHook navigation;
        // The press_* fields keep a mouse button press on the window: which button, where, and the
        // event time.
        guint press_button = 0;
        double press_x = 0;
        double press_y = 0;
        guint32 press_time = 0;
        // INT_MIN marks a position not yet known, since no real coordinate is expected to take
        // that value.
        int last_x = INT_MIN;
        int last_y = INT_MIN;
    };

  private:
    void activate();
    void start();
    void present_main();
    void create_context();
    void serve(WebKitURISchemeRequest* request);

    // The error out-parameter carries a reason text back to the caller alongside the returned
    // pointer.
    Window* create_page_window(const PageWindowSpec& spec, std::string& error);
    Window* adopt_view(const std::string& label, const std::string& title, WebKitWebView* view,
                       WebKitUserContentManager* content, bool ours);
    // Creates a view and hands its content manager back through the pointer argument.
    WebKitWebView* new_page_view(const std::string& label, WebKitUserContentManager** content);
    void forget_window(Window* window);
    Window* find(const std::string& label) const;
    bool is_private_page(WebKitWebView* view) const;
    void handle_message(Window* window, JSCValue* message, WebKitScriptMessageReply* reply);
    WebKitWebView* create_automation_view();

    void register_operations();

    // Trampolines for GLib signals, which take plain C function pointers; self carries the
    // ShellApp and window carries a Window, cast back from the untyped user data before use.
    static void on_activate(GApplication*, gpointer self);
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer window);
    static void on_window_destroy(GtkWidget*, gpointer window);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer window);
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer window);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer window);
    static void on_view_close(WebKitWebView*, gpointer window);
    static GtkWidget* on_view_create(WebKitWebView*, WebKitNavigationAction*, gpointer window);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType type, gpointer window);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

    ShellOptions m_options;
    GtkApplication* m_app = nullptr;
    WebKitWebContext* m_context = nullptr;
    AssetTable m_assets;
    CommandTable m_commands;
    CommandTable m_operations;
    // Each Window sits behind a unique_ptr, so its address stays fixed while the map grows or
    // shrinks; the raw Window pointers given to signal handlers depend on that.
    std::map<std::string, std::unique_ptr<Window>> m_windows;
    Tray m_tray;
    bool m_started = false;
    int m_exit_code = 0;
    int m_automation_windows = 0;
    std::string m_executable;
};

} // namespace plenta
