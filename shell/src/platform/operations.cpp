// The built-in operations pages may use on windows, events and start at login.

#include "core/dispatch.h"
#include "core/environment.h"
#include "shell_app.h"

#include <filesystem>
#include <fstream>

namespace plenta {

namespace {

// Labels are 1 to 128 characters from letters, digits and - _ / :; e.g. "panel/settings" passes
// and "my panel" fails on the space.
bool valid_label(const std::string& label) {
    if (label.empty() || label.size() > 128)
        return false;
    for (char c : label) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_' || c == '/' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

// Only pages of the application itself: relative paths under the private origin.
std::optional<std::string> page_of(const std::string& url) {
    // An absent or empty url opens the main page.
    if (url.empty())
        return std::string("index.html");
    if (url.find("://") != std::string::npos || url.starts_with("//"))
        return std::nullopt;
    auto colon = url.find(':');
    auto slash = url.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
        return std::nullopt;
    return url;
}

// Absent or null keys leave out unchanged; a present key of the wrong type throws
// invalid_argument, which webview:create turns into a creation-failed event. Numbers are truncated
// towards zero, so 800.9 becomes 800.
template <typename T> void read_option(const Json& options, const char* key, T& out) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null())
        return;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean())
            throw std::invalid_argument(std::string("option `") + key + "` must be a boolean");
        out = it->get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string())
            throw std::invalid_argument(std::string("option `") + key + "` must be a string");
        out = it->get<std::string>();
    } else {
        if (!it->is_number())
            throw std::invalid_argument(std::string("option `") + key + "` must be a number");
        out = static_cast<int>(it->get<double>());
    }
}

// Builds a page-window spec from the page's options, throwing invalid_argument with a text meant
// for the page on any bad value.
PageWindowSpec spec_from_options(const std::string& label, const Json& options) {
    PageWindowSpec spec;
    spec.label = label;
    std::string url;
    read_option(options, "url", url);
    // The url is read into a local first, so only page_of's result, never the raw address, can
    // reach the spec.
    auto page = page_of(url);
    if (!page)
        throw std::invalid_argument("only pages of the application can be opened in a window");
    spec.page = *page;
    read_option(options, "title", spec.title);
    read_option(options, "width", spec.width);
    read_option(options, "height", spec.height);
    read_option(options, "minWidth", spec.min_width);
    read_option(options, "minHeight", spec.min_height);
    int x = 0, y = 0;
    // A position is taken only when both x and y are given; x alone is ignored.
    if (options.contains("x") && options.contains("y")) {
        read_option(options, "x", x);
        read_option(options, "y", y);
        spec.x = x;
        spec.y = y;
    }
    read_option(options, "center", spec.center);
    read_option(options, "resizable", spec.resizable);
    read_option(options, "decorations", spec.decorations);
    read_option(options, "transparent", spec.transparent);
    read_option(options, "alwaysOnTop", spec.always_on_top);
    read_option(options, "skipTaskbar", spec.skip_taskbar);
    read_option(options, "focus", spec.focus);
    read_option(options, "visible", spec.visible);
    read_option(options, "maximized", spec.maximized);
    read_option(options, "fullscreen", spec.fullscreen);
    // Checked after all options, so the spec's own defaults count when width or height is absent;
    // e.g. width 0.5 truncates to 0 and is refused.
    if (spec.width <= 0 || spec.height <= 0)
        throw std::invalid_argument("a window needs a positive width and height");
    return spec;
}

std::optional<std::string> autostart_enable(const std::string& executable) {
    auto env = process_environment();
    auto path = autostart_file_path(env);
    if (!path)
        return "start at login needs a home directory";
    std::error_code ec;
    // Unlike the preference file, directory and write failures here are reported to the page.
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
    if (ec)
        return "cannot create the autostart directory: " + ec.message();
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << autostart_entry(autostart_exec_path(env, executable));
    // Closing first flushes the entry, so a failed write shows in the stream state.
    out.close();
    if (!out)
        return "cannot write " + *path;
    return std::nullopt;
}

} // namespace

void ShellApp::register_operations() {
    auto& ops = m_operations;
    // Each add result is folded in, so one duplicate name anywhere fails the whole registration at
    // the end.
    bool ok = true;

    // Window operations act on `label`, or on the calling window when it is not given.
    using WindowFn = std::function<CommandResult(Window&, const Json& args)>;
    auto on_window = [this](WindowFn fn) {
        return [this, fn](const CommandCall& call) -> CommandResult {
            // A missing label means the calling window; a label that names no window is an error,
            // not a no-op.
            std::string label = call.args.value("label", call.window_label);
            Window* w = find(label);
            if (!w)
                return CommandResult::error("no window labelled \"" + label + "\"");
            return fn(*w, call.args);
        };
    };
    auto add_window_op = [&](const char* name, std::vector<ArgSpec> args, WindowFn fn) {
        // Every window operation accepts the optional label, so the individual specs never list
        // it.
        args.push_back({"label", ArgType::String, true});
        ok &= ops.add(name, std::move(args), on_window(std::move(fn)));
    };
    auto widget = [](Window& w) { return GTK_WIDGET(w.window); };

    add_window_op("window:hide", {}, [widget](Window& w, const Json&) {
        gtk_widget_hide(widget(w));
        return CommandResult::ok();
    });
    add_window_op("window:show", {}, [widget](Window& w, const Json&) {
        gtk_widget_show(widget(w));
        return CommandResult::ok();
    });
    add_window_op("window:minimize", {}, [](Window& w, const Json&) {
        gtk_window_iconify(w.window);
        return CommandResult::ok();
    });
    add_window_op("window:unminimize", {}, [](Window& w, const Json&) {
        gtk_window_deiconify(w.window);
        return CommandResult::ok();
    });
    add_window_op("window:maximize", {}, [](Window& w, const Json&) {
        gtk_window_maximize(w.window);
        return CommandResult::ok();
    });
    add_window_op("window:unmaximize", {}, [](Window& w, const Json&) {
        gtk_window_unmaximize(w.window);
        return CommandResult::ok();
    });
    add_window_op("window:set_focus", {}, [](Window& w, const Json&) {
        gtk_window_present(w.window);
        return CommandResult::ok();
    });
    // Like the title-bar button: the page may veto.
    add_window_op("window:close", {}, [](Window& w, const Json&) {
        gtk_window_close(w.window);
        return CommandResult::ok();
    });
    add_window_op("window:destroy", {}, [this](Window& w, const Json&) {
        // After the answer has gone out: the caller may be the window being destroyed.
        run_on_gui([this, label = w.label] {
            // Looked up again by label because the window may be gone by the time the queued task
            // runs.
            if (auto* target = find(label))
                gtk_widget_destroy(GTK_WIDGET(target->window));
        });
        return CommandResult::ok();
    });
    add_window_op("window:set_size", {{"width", ArgType::Number}, {"height", ArgType::Number}},
                  [](Window& w, const Json& args) {
                      // Numbers are truncated to int before the check, so 0.9 becomes 0 and is
                      // refused.
                      int width = static_cast<int>(args["width"].get<double>());
                      int height = static_cast<int>(args["height"].get<double>());
                      if (width <= 0 || height <= 0)
                          return CommandResult::error("the size must be positive");
                      gtk_window_resize(w.window, width, height);
                      return CommandResult::ok();
                  });
    add_window_op("window:set_position", {{"x", ArgType::Number}, {"y", ArgType::Number}},
                  [](Window& w, const Json& args) {
                      // The position goes through unchecked; negative coordinates are passed on as
                      // they are.
                      gtk_window_move(w.window, static_cast<int>(args["x"].get<double>()),
                                      static_cast<int>(args["y"].get<double>()));
                      return CommandResult::ok();
                  });
    add_window_op("window:inner_size", {}, [widget](Window& w, const Json&) {
        int width = 0, height = 0;
        // GTK reports logical sizes; multiplying by the scale factor gives device pixels, e.g.
        // 1200x800 at scale 2 becomes 2400x1600.
        gtk_window_get_size(w.window, &width, &height);
        int scale = gtk_widget_get_scale_factor(widget(w));
        return CommandResult::ok({{"width", width * scale}, {"height", height * scale}});
    });
    add_window_op("window:outer_position", {}, [widget](Window& w, const Json&) {
        int x = 0, y = 0;
        // Scaled the same way as inner_size, so positions and sizes share one unit.
        gtk_window_get_position(w.window, &x, &y);
        int scale = gtk_widget_get_scale_factor(widget(w));
        return CommandResult::ok({{"x", x * scale}, {"y", y * scale}});
    });
    add_window_op("window:scale_factor", {}, [widget](Window& w, const Json&) {
        return CommandResult::ok(gtk_widget_get_scale_factor(widget(w)));
    });
    add_window_op("window:is_visible", {}, [widget](Window& w, const Json&) {
        return CommandResult::ok(static_cast<bool>(gtk_widget_get_visible(widget(w))));
    });
    add_window_op("window:is_minimized", {}, [widget](Window& w, const Json&) {
        GdkWindow* gdk = gtk_widget_get_window(widget(w));
        // A window not yet realised has no GdkWindow and counts as not minimised.
        bool iconified = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
        return CommandResult::ok(iconified);
    });
    add_window_op("window:start_dragging", {}, [](Window& w, const Json&) {
        // A zero press_button is refused; otherwise the stored button, coordinates and time start
        // the move.
        if (w.press_button == 0)
            return CommandResult::error("there is no pointer press to start a drag from");
        gtk_window_begin_move_drag(w.window, static_cast<gint>(w.press_button),
                                   static_cast<gint>(w.press_x), static_cast<gint>(w.press_y),
                                   w.press_time);
        return CommandResult::ok();
    });
    add_window_op("window:set_always_on_top", {{"alwaysOnTop", ArgType::Boolean}},
                  [](Window& w, const Json& args) {
                      gtk_window_set_keep_above(w.window, args["alwaysOnTop"].get<bool>());
                      return CommandResult::ok();
                  });
    add_window_op("window:set_fullscreen", {{"fullscreen", ArgType::Boolean}},
                  [](Window& w, const Json& args) {
                      if (args["fullscreen"].get<bool>())
                          gtk_window_fullscreen(w.window);
                      else
                          gtk_window_unfullscreen(w.window);
                      return CommandResult::ok();
                  });
    add_window_op("window:set_decorations", {{"decorations", ArgType::Boolean}},
                  [](Window& w, const Json& args) {
                      gtk_window_set_decorated(w.window, args["decorations"].get<bool>());
                      return CommandResult::ok();
                  });
    add_window_op("window:set_title", {{"title", ArgType::String}},
                  [](Window& w, const Json& args) {
                      gtk_window_set_title(w.window, args["title"].get<std::string>().c_str());
                      return CommandResult::ok();
                  });
    // GTK 3 has one dark-theme preference per process, so the theme applies to every window.
    add_window_op(
        "window:set_theme", {{"theme", ArgType::Any, true}}, [](Window&, const Json& args) {
            // Absent and null both mean the default; anything but "dark" sets prefer-dark to
            // FALSE, so null and "light" behave alike.
            auto theme = args.value("theme", Json());
            if (!theme.is_null() && theme != "dark" && theme != "light")
                return CommandResult::error("the theme must be \"dark\", \"light\" or null");
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                         theme == "dark" ? TRUE : FALSE, nullptr);
            return CommandResult::ok();
        });
    // Registered directly, not through add_window_op, because it acts only on the caller's own
    // window and never on another label.
    ok &= ops.add(
        "window:intercept_close", {{"enabled", ArgType::Boolean}, {"label", ArgType::String, true}},
        [this](const CommandCall& call) {
            // An omitted label equals the caller's own; naming any other window is refused, so one
            // page cannot hold back another window's close.
            if (call.args.value("label", call.window_label) != call.window_label)
                return CommandResult::error("only a window's own page can take its close requests");
            // A caller with no registered window gets ok and nothing changes.
            if (auto* w = find(call.window_label))
                w->intercept_close = call.args["enabled"].get<bool>();
            return CommandResult::ok();
        });
    ok &= ops.add("window:exists", {{"label", ArgType::String}}, [this](const CommandCall& call) {
        // An unknown label gives false, not an error.
        return CommandResult::ok(find(call.args["label"].get<std::string>()) != nullptr);
    });
    ok &= ops.add("window:labels", {}, [this](const CommandCall&) {
        Json labels = Json::array();
        for (const auto& [label, w] : m_windows)
            labels.push_back(label);
        return CommandResult::ok(labels);
    });

    // Creation answers at once; the outcome reaches the requesting page as an event.
    ok &=
        ops.add("webview:create", {{"label", ArgType::String}, {"options", ArgType::Object, true}},
                [this](const CommandCall& call) {
                    // A malformed label rejects the promise at once, while option errors are
                    // carried into the failure event.
                    std::string label = call.args["label"].get<std::string>();
                    if (!valid_label(label))
                        return CommandResult::error(
                            "a window label may hold only letters, digits and - _ / :");
                    std::string caller = call.window_label;
                    PageWindowSpec spec;
                    std::string error;
                    try {
                        // Options default to an empty object, which gives the spec's defaults with
                        // the main page.
                        spec = spec_from_options(label, call.args.value("options", Json::object()));
                    } catch (const std::invalid_argument& e) {
                        error = e.what();
                    }
                    // The spec and the error text are copied into the queued task; the command
                    // answers ok before the window exists, and the caller learns the outcome only
                    // from the plenta:window-created or plenta:window-creation-failed event sent
                    // to its own window.
                    run_on_gui([this, spec, label, caller, error]() mutable {
                        if (error.empty())
                            create_page_window(spec, error);
                        if (error.empty())
                            emit("plenta:window-created", {{"label", label}}, caller);
                        else
                            emit("plenta:window-creation-failed",
                                 {{"label", label}, {"error", error}}, caller);
                    });
                    return CommandResult::ok();
                });

    ok &= ops.add("event:emit",
                  {{"event", ArgType::String},
                   {"payload", ArgType::Any, true},
                   {"target", ArgType::String, true}},
                  [this](const CommandCall& call) {
                      std::optional<std::string> target;
                      // A target that is not a string leaves target empty, which sends the event
                      // to every window.
                      if (call.args.contains("target") && call.args["target"].is_string())
                          target = call.args["target"].get<std::string>();
                      std::string event = call.args["event"].get<std::string>();
                      // The plenta: prefix is kept for shell events such as the window-creation
                      // ones, so pages cannot send events under those names.
                      if (event.starts_with("plenta:"))
                          return CommandResult::error("events named plenta:… belong to the shell");
                      emit(event, call.args.value("payload", Json()), target);
                      return CommandResult::ok();
                  });

    ok &= ops.add("autostart:is_enabled", {}, [](const CommandCall&) {
        // Uses the same home-directory rule as enable, so a missing HOME is an error rather than
        // false.
        auto path = autostart_file_path(process_environment());
        if (!path)
            return CommandResult::error("start at login needs a home directory");
        std::error_code ec;
        // A filesystem error during the check is folded into false rather than reported.
        return CommandResult::ok(std::filesystem::exists(*path, ec));
    });
    ok &= ops.add("autostart:enable", {}, [this](const CommandCall&) {
        // m_executable is the path the entry starts when APPIMAGE is unset.
        if (auto error = autostart_enable(m_executable))
            return CommandResult::error(*error);
        return CommandResult::ok();
    });
    ok &= ops.add("autostart:disable", {}, [](const CommandCall&) {
        auto path = autostart_file_path(process_environment());
        if (!path)
            return CommandResult::error("start at login needs a home directory");
        std::error_code ec;
        // Removing a file that does not exist is not an error, so disabling twice succeeds.
        std::filesystem::remove(*path, ec);
        if (ec)
            return CommandResult::error("cannot remove " + *path + ": " + ec.message());
        return CommandResult::ok();
    });
    ok &= ops.add("app:info", {}, [](const CommandCall&) {
        return CommandResult::ok(
            {{"name", kProductName}, {"version", kProductVersion}, {"identifier", kAppId}});
    });

    // A duplicate name is a programming error, so it throws here instead of returning a result.
    if (!ok)
        throw std::logic_error("a shell operation name is registered twice");
}

} // namespace plenta
