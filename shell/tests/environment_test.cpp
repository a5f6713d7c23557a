/*
 * Tests the environment helpers with fake variables and fake file readers. It checks where the
 * floating-panel preference file lives, how it is written, and when the display backend is forced
 * to X11. It also checks the autostart desktop entry along with its executable and file paths.
 * env_of turns a map into the EnvLookup the helpers take.
 */
#include "core/environment.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace plenta {
namespace {

EnvLookup env_of(std::map<std::string, std::string> vars) {
    // The map is captured by value, so the lookup stays usable after the argument goes out of
    // scope; absent names give nothing, while a name set to an empty string gives that empty
    // string.
    return [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

TEST(PreferencePath, FollowsXdgConfigHomeOnlyWhenAbsolute) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> path;
    };
    // XDG_CONFIG_HOME is used only when absolute, with a trailing slash trimmed; otherwise HOME
    // plus .config is the base. With no usable base, as with a relative XDG_CONFIG_HOME and no
    // HOME, or an empty HOME, there is no path.
    const Case cases[] = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}},
         "/cfg/io.plenta.app/floating-panel-enabled"},
        {{{"XDG_CONFIG_HOME", "/cfg/"}}, "/cfg/io.plenta.app/floating-panel-enabled"},
        {{{"XDG_CONFIG_HOME", "relative/cfg"}, {"HOME", "/home/u"}},
         "/home/u/.config/io.plenta.app/floating-panel-enabled"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
         "/home/u/.config/io.plenta.app/floating-panel-enabled"},
        {{{"HOME", "/home/u"}}, "/home/u/.config/io.plenta.app/floating-panel-enabled"},
        {{{"XDG_CONFIG_HOME", "relative"}}, std::nullopt},
        {{{"HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(floating_panel_pref_path(env_of(c.env)), c.path);
}

TEST(PreferencePath, WritesOneCharacterAndCreatesDirectories) {
    auto dir = std::filesystem::path(PLENTA_TEST_WORK_DIR) / "pref";
    std::filesystem::remove_all(dir);
    auto env = env_of({{"XDG_CONFIG_HOME", dir.string()}});
    write_floating_panel_pref(env, true);
    // The file holds a single character, 1 for on and 0 for off, and each write replaces it; the
    // missing directories under the work dir are created first.
    EXPECT_EQ(read_whole_file(*floating_panel_pref_path(env)), "1");
    write_floating_panel_pref(env, false);
    EXPECT_EQ(read_whole_file(*floating_panel_pref_path(env)), "0");
}

TEST(PreferencePath, WriteFailuresAreSilent) {
    // A file where the directory should be: nothing can be written, nothing is thrown.
    auto dir = std::filesystem::path(PLENTA_TEST_WORK_DIR) / "pref-blocked";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "io.plenta.app") << "x"; }
    // The first call meets the blocking file; the second has no variables and so no path at all.
    EXPECT_NO_THROW(write_floating_panel_pref(env_of({{"XDG_CONFIG_HOME", dir.string()}}), true));
    EXPECT_NO_THROW(write_floating_panel_pref(env_of({}), true));
}

TEST(DisplayBackend, ForcesX11OnlyOnWaylandWithXAndPanelOn) {
    const std::string pref = "/cfg/io.plenta.app/floating-panel-enabled";
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::string> file;
        BackendChoice expected;
    };
    const std::map<std::string, std::string> wayland_and_x = {
        {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_CONFIG_HOME", "/cfg"}};
    auto with = [&](std::map<std::string, std::string> extra) {
        auto env = wayland_and_x;
        for (auto& [k, v] : extra)
            env[k] = v;
        return env;
    };
    auto without = [&](const std::string& key) {
        auto env = wayland_and_x;
        env.erase(key);
        return env;
    };
    // ForceX11 needs WAYLAND_DISPLAY and DISPLAY set, even to empty strings, and GDK_BACKEND
    // unset, since an empty value still counts. The preference file must read exactly 1 once
    // surrounding whitespace is trimmed; 10, true, no file or a trailing non-ASCII byte keep the
    // backend unchanged. Without XDG_CONFIG_HOME or HOME there is no preference path, so nothing
    // changes.
    const Case cases[] = {
        {wayland_and_x, "1", BackendChoice::ForceX11},
        {wayland_and_x, "1\n", BackendChoice::ForceX11},
        {wayland_and_x, " 1 ", BackendChoice::ForceX11},
        {wayland_and_x, "\t1\r\n", BackendChoice::ForceX11},
        {wayland_and_x, "0", BackendChoice::Unchanged},
        {wayland_and_x, "10", BackendChoice::Unchanged},
        {wayland_and_x, "11", BackendChoice::Unchanged},
        {wayland_and_x, "true", BackendChoice::Unchanged},
        {wayland_and_x, "", BackendChoice::Unchanged},
        {wayland_and_x, "1\xff", BackendChoice::Unchanged},
        {wayland_and_x, std::nullopt, BackendChoice::Unchanged},
        {with({{"GDK_BACKEND", ""}}), "1", BackendChoice::Unchanged},
        {with({{"GDK_BACKEND", "wayland"}}), "1", BackendChoice::Unchanged},
        {without("WAYLAND_DISPLAY"), "1", BackendChoice::Unchanged},
        {without("DISPLAY"), "1", BackendChoice::Unchanged},
        {with({{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}}), "1", BackendChoice::ForceX11},
        {{{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, "1", BackendChoice::Unchanged},
    };
    int index = 0;
    for (const auto& c : cases) {
        std::string asked;
        // The reader records the path it is asked for; that path is checked only where X11 is
        // forced, since other cases may stop before reading.
        auto reader = [&](const std::string& path) -> std::optional<std::string> {
            asked = path;
            return c.file;
        };
        EXPECT_EQ(choose_display_backend(env_of(c.env), reader), c.expected) << "case " << index;
        if (c.expected == BackendChoice::ForceX11) {
            EXPECT_EQ(asked, pref);
        }
        ++index;
    }
}

TEST(Autostart, EntryHasTheFixedLinesInOrder) {
    // The lines come in this fixed order, and the Exec line ends with a space after the path.
    EXPECT_EQ(autostart_entry("/opt/plenta/bin/plenta"), "[Desktop Entry]\n"
                                                         "Type=Application\n"
                                                         "Version=1.0\n"
                                                         "Name=Plenta\n"
                                                         "Comment=Plentastartup script\n"
                                                         "Exec=/opt/plenta/bin/plenta \n"
                                                         "StartupNotify=false\n"
                                                         "Terminal=false\n");
}

TEST(Autostart, PathsThatWouldSplitAreQuoted) {
    // A path with a space is wrapped in double quotes so the Exec line keeps it as one argument.
    auto entry = autostart_entry("/home/u/My Apps/plenta");
    EXPECT_NE(entry.find("Exec=\"/home/u/My Apps/plenta\" \n"), std::string::npos) << entry;
}

TEST(Autostart, AppImageStandsInForTheExecutable) {
    // When APPIMAGE is set its value replaces the given executable path, so the entry starts the
    // image file instead.
    EXPECT_EQ(autostart_exec_path(env_of({{"APPIMAGE", "/home/u/Plenta.AppImage"}}),
                                  "/tmp/.mount/plenta"),
              "/home/u/Plenta.AppImage");
    EXPECT_EQ(autostart_exec_path(env_of({}), "/usr/bin/plenta"), "/usr/bin/plenta");
}

TEST(Autostart, FileLivesUnderHomeNotXdgConfigHome) {
    // The autostart file sits under HOME/.config/autostart whatever XDG_CONFIG_HOME says, and
    // without HOME there is no path.
    EXPECT_EQ(autostart_file_path(env_of({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}})),
              "/home/u/.config/autostart/Plenta.desktop");
    EXPECT_EQ(autostart_file_path(env_of({{"XDG_CONFIG_HOME", "/cfg"}})), std::nullopt);
}

} // namespace
} // namespace plenta
