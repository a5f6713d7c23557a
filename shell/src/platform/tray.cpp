/*
 * Puts up the status-notifier icon by loading the indicator library with dlopen, looking up three
 * of its C functions with dlsym, and giving it a GTK menu of Show, Hide and Quit. create tries the
 * names in kLibraries in order, then writes the built-in icon image to a PNG under the user
 * runtime directory, then builds the menu, and only then creates the indicator. It returns an
 * error text at the first step that fails. The menu items call the functions kept in m_actions
 * through pointers into that member, so the Tray must stay at its address while the menu can fire.
 */
#include "tray.h"

#include "core/environment.h"
#include "core/icon.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

namespace plenta {

namespace {

// The indicator library's C interface, declared here because its headers are not needed to
// build (and its ABI has been stable across both implementations).
using IndicatorNewWithPath = void* (*)(const char* id, const char* icon_name, int category,
                                       const char* icon_theme_path);
using IndicatorSetStatus = void (*)(void* indicator, int status);
using IndicatorSetMenu = void (*)(void* indicator, GtkMenu* menu);
// Enum values of the library's C interface, passed as plain ints because its headers are not
// included.
constexpr int kCategoryApplicationStatus = 0;
constexpr int kStatusActive = 1;

constexpr const char* kLibraries[] = {"libayatana-appindicator3.so.1", "libappindicator3.so.1"};
constexpr const char* kIconName = "plenta-tray";

// Indicator hosts take icons by file name, so the compiled-in image is written out once.
std::optional<std::string> write_icon_file(std::string& dir_out) {
    // The directory is private to the user (mode 0700) and named after the app id;
    // g_mkdir_with_parents also succeeds when it already exists.
    std::string dir = std::string(g_get_user_runtime_dir()) + "/" + std::string(kAppId);
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
        return "cannot create " + dir;
    // Wraps the compiled-in RGBA pixels as a square image with 8 bits per channel and alpha, and a
    // row stride of four bytes per pixel.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(kAppIconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kAppIconSize,
                                 kAppIconSize, kAppIconSize * 4, nullptr, nullptr);
    GError* error = nullptr;
    // The file name must match kIconName, since the indicator is later given that name together
    // with this directory to find the image.
    std::string path = dir + "/" + kIconName + ".png";
    bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string text = "cannot write the tray icon image " + path + ": " + error->message;
        g_clear_error(&error);
        return text;
    }
    // dir_out is written only on success, so the caller's string stays untouched on any failure.
    dir_out = dir;
    return std::nullopt;
}

// data is one of the std::function members of m_actions, bound when the menu is built.
void on_item(GtkMenuItem*, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
}

} // namespace

Tray::~Tray() {
    if (m_indicator)
        g_object_unref(m_indicator);
    // The library stays loaded: GTK may still hold its types until the process ends.
}

std::optional<std::string> Tray::create(TrayActions actions) {
    m_actions = std::move(actions);
    std::string load_errors;
    for (const char* name : kLibraries) {
        // Stops at the first name that loads; RTLD_LOCAL keeps its symbols out of the global
        // namespace, so they are reached only through dlsym.
        m_library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (m_library)
            break;
        const char* why = dlerror();
        // Adds one indented line per failed name, with dlerror's text or, when that is null, the
        // library name itself.
        load_errors += std::string("\n  ") + (why ? why : name);
    }
    if (!m_library)
        return "no indicator library could be loaded (install libayatana-appindicator3-1):" +
               load_errors;
    auto new_with_path =
        reinterpret_cast<IndicatorNewWithPath>(dlsym(m_library, "app_indicator_new_with_path"));
    auto set_status =
        reinterpret_cast<IndicatorSetStatus>(dlsym(m_library, "app_indicator_set_status"));
    auto set_menu = reinterpret_cast<IndicatorSetMenu>(dlsym(m_library, "app_indicator_set_menu"));
    if (!new_with_path || !set_status || !set_menu)
        return "the indicator library lacks the functions the tray needs";

    std::string icon_dir;
    if (auto error = write_icon_file(icon_dir))
        return error;

    GtkWidget* menu = gtk_menu_new();
    const std::pair<const char*, std::function<void()>*> items[] = {
        {"Show", &m_actions.show}, {"Hide", &m_actions.hide}, {"Quit", &m_actions.quit}};
    for (const auto& [label, action] : items) {
        GtkWidget* item = gtk_menu_item_new_with_label(label);
        g_signal_connect(item, "activate", G_CALLBACK(on_item), action);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);

    m_indicator = new_with_path(std::string(kAppId).c_str(), kIconName, kCategoryApplicationStatus,
                                icon_dir.c_str());
    if (!m_indicator) {
        // No indicator took the menu, so it is destroyed here.
        gtk_widget_destroy(menu);
        return "the indicator library could not create the tray icon";
    }
    set_menu(m_indicator, GTK_MENU(menu));
    set_status(m_indicator, kStatusActive);
    return std::nullopt;
}

} // namespace plenta
