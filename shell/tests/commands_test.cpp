/*
 * Tests the command table and the native commands registered in it. It covers argument checking
 * before a handler runs, errors for unknown and duplicate names, and exactly one answer per
 * dispatch for synchronous and asynchronous handlers. It also covers the JSON reply envelope and
 * the argument rules and results of the eight native commands. Dispatching tests go through call,
 * which sends one request and collects its answer.
 */
#include "core/commands.h"

#include <gtest/gtest.h>

namespace plenta {
namespace {

// Counts how often the reply callback fires and expects exactly one answer; when it never fires
// the result is the error text no answer, so a missing reply also fails the caller's own checks.
CommandResult call(const CommandTable& table, const std::string& name, Json args) {
    std::optional<CommandResult> answer;
    int answers = 0;
    table.dispatch({name, std::move(args), "main", nullptr}, [&](CommandResult r) {
        ++answers;
        answer = std::move(r);
    });
    EXPECT_EQ(answers, 1) << name;
    return answer.value_or(CommandResult::error("no answer"));
}

TEST(CommandRouter, RefusesBadArgumentsBeforeTheCommandRuns) {
    CommandTable table;
    int runs = 0;
    ASSERT_TRUE(table.add("set_floating_panel_pref", {{"enabled", ArgType::Boolean}},
                          [&](const CommandCall&) {
                              ++runs;
                              return CommandResult::ok();
                          }));
    struct Case {
        Json args;
        const char* error;
    };
    // Null and a null-valued key both count as a missing argument. A string or a number where a
    // boolean is needed is a type error. Arguments that are not an object, such as an array or a
    // bare string, get their own error.
    const Case cases[] = {
        {Json::object(), "missing required argument `enabled`"},
        {nullptr, "missing required argument `enabled`"},
        {{{"enabled", nullptr}}, "missing required argument `enabled`"},
        {{{"enabled", "true"}}, "argument `enabled` must be a boolean"},
        {{{"enabled", 1}}, "argument `enabled` must be a boolean"},
        {Json::array({true}), "the arguments must be a JSON object"},
        {"enabled", "the arguments must be a JSON object"},
    };
    for (const auto& c : cases) {
        auto result = call(table, "set_floating_panel_pref", c.args);
        ASSERT_FALSE(result.is_ok()) << c.args;
        EXPECT_EQ(result.error_text(),
                  std::string("invalid args for command `set_floating_panel_pref`: ") + c.error);
    }
    // None of the rejected calls reached the handler; extra keys are ignored, so the last call
    // runs it once.
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(call(table, "set_floating_panel_pref", {{"enabled", false}, {"extra", 1}}).is_ok());
    EXPECT_EQ(runs, 1);
}

TEST(CommandRouter, ArgumentTypesAreChecked) {
    // The third field marks options as optional: the first two checks leave it out and pass, but
    // when present it must be an object.
    const std::vector<ArgSpec> specs = {{"url", ArgType::String},
                                        {"radius", ArgType::Number},
                                        {"count", ArgType::Integer},
                                        {"options", ArgType::Object, true}};
    EXPECT_FALSE(validate_arguments("c", {{"url", "u"}, {"radius", 1.5}, {"count", 3}}, specs));
    // An Integer spec accepts 3.0 and a Number spec accepts 2, so the check goes by value rather
    // than by how the JSON number is stored; 1.5 is refused as an integer.
    EXPECT_FALSE(validate_arguments("c", {{"url", "u"}, {"radius", 2}, {"count", 3.0}}, specs));
    EXPECT_EQ(validate_arguments("c", {{"url", 5}, {"radius", 1}, {"count", 1}}, specs),
              "invalid args for command `c`: argument `url` must be a string");
    EXPECT_EQ(validate_arguments("c", {{"url", "u"}, {"radius", "12"}, {"count", 1}}, specs),
              "invalid args for command `c`: argument `radius` must be a number");
    EXPECT_EQ(validate_arguments("c", {{"url", "u"}, {"radius", 1}, {"count", 1.5}}, specs),
              "invalid args for command `c`: argument `count` must be an integer");
    EXPECT_EQ(
        validate_arguments("c", {{"url", "u"}, {"radius", 1}, {"count", 1}, {"options", 1}}, specs),
        "invalid args for command `c`: argument `options` must be an object");
}

TEST(CommandRouter, UnknownCommandsAreAnswered) {
    CommandTable table;
    auto result = call(table, "no_such_command", Json::object());
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error_text(), "unknown command `no_such_command`");
}

TEST(CommandRouter, ANameCanBeRegisteredOnlyOnce) {
    CommandTable table;
    auto handler = [](const CommandCall&) { return CommandResult::ok(); };
    EXPECT_TRUE(table.add("open_url", {}, handler));
    EXPECT_FALSE(table.add("open_url", {}, handler));
    // add and add_async share one set of names, so neither can reuse a name already taken.
    EXPECT_FALSE(table.add_async("open_url", {}, [](CommandCall, Reply) {}));
}

TEST(CommandRouter, AsyncCommandsAnswerOnceAndFailuresBecomeTexts) {
    CommandTable table;
    // Replies after the first are dropped: call expects exactly one answer, and the value it gets
    // is the first, 21849.
    ASSERT_TRUE(table.add_async("twice", {}, [](CommandCall, Reply reply) {
        reply(CommandResult::ok(21849));
        reply(CommandResult::ok(1));
    }));
    ASSERT_TRUE(table.add_async("throws", {}, [](CommandCall, Reply) -> void {
        throw std::runtime_error("listener broke");
    }));
    ASSERT_TRUE(table.add("throws_sync", {}, [](const CommandCall&) -> CommandResult {
        throw std::runtime_error("sync broke");
    }));
    // Exceptions thrown by either kind of handler become error results carrying the exception's
    // message.
    EXPECT_EQ(call(table, "twice", {}).value(), 21849);
    EXPECT_EQ(call(table, "throws", {}).error_text(), "listener broke");
    EXPECT_EQ(call(table, "throws_sync", {}).error_text(), "sync broke");
}

TEST(CommandRouter, EnvelopeCarriesErrorsAsPlainStrings) {
    // to_envelope gives JSON text: ok true with value (null when none) on success, ok false with
    // error as a plain string on failure.
    auto parse = [](const CommandResult& r) { return Json::parse(r.to_envelope()); };
    EXPECT_EQ(parse(CommandResult::ok()), Json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(parse(CommandResult::ok(21849)), Json({{"ok", true}, {"value", 21849}}));
    EXPECT_EQ(parse(CommandResult::error("No OAuth server running")),
              Json({{"ok", false}, {"error", "No OAuth server running"}}));
    // Bytes that are not UTF-8 do not break the reply.
    EXPECT_NO_THROW(CommandResult::error("bad \xff byte").to_envelope());
}

TEST(NativeCommands, AllEightAreRegisteredOnce) {
    CommandTable table;
    ASSERT_TRUE(register_native_commands(table));
    // names() lists the commands in sorted order; registering again fails because the names are
    // already taken.
    EXPECT_EQ(table.names(),
              (std::vector<std::string>{"keep_panel_above_taskbar", "open_oauth_webview",
                                        "open_url", "round_panel_corners",
                                        "set_floating_panel_pref", "start_oauth_server",
                                        "tray_available", "wait_for_oauth_callback"}));
    EXPECT_FALSE(register_native_commands(table));
}

TEST(NativeCommands, ArgumentErrorsNameTheArgument) {
    CommandTable table;
    ASSERT_TRUE(register_native_commands(table));
    struct Case {
        const char* name;
        Json args;
        const char* error;
    };
    // Each error names the command and the failing argument; open_oauth_webview reports
    // redirectPrefix as missing while the three arguments given pass.
    const Case cases[] = {
        {"open_url", Json::object(),
         "invalid args for command `open_url`: missing required argument `url`"},
        {"open_url",
         {{"url", 3}},
         "invalid args for command `open_url`: argument `url` must be a string"},
        {"round_panel_corners",
         {{"radius", "12"}},
         "invalid args for command `round_panel_corners`: argument `radius` must be a number"},
        {"open_oauth_webview",
         {{"url", "https://a"}, {"label", "apple-auth"}, {"title", "t"}},
         "invalid args for command `open_oauth_webview`: missing required argument "
         "`redirectPrefix`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(table, c.name, c.args).error_text(), c.error);
}

TEST(NativeCommands, OpenUrlRefusesAddressesThatAreNotForABrowser) {
    CommandTable table;
    ASSERT_TRUE(register_native_commands(table));
    // File URLs, bare paths, javascript URLs and the empty string are all refused with a text
    // naming the allowed schemes.
    for (const char* url : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", ""}) {
        auto result = call(table, "open_url", {{"url", url}});
        ASSERT_FALSE(result.is_ok()) << url;
        EXPECT_NE(result.error_text().find("only http, https and mailto"), std::string::npos);
    }
}

TEST(NativeCommands, ShapeCommandsDoNothingAndResolve) {
    CommandTable table;
    ASSERT_TRUE(register_native_commands(table));
    // These two commands take their arguments and return success.
    EXPECT_TRUE(call(table, "keep_panel_above_taskbar", {}).is_ok());
    EXPECT_TRUE(call(table, "round_panel_corners", {{"radius", 12}}).is_ok());
}

} // namespace
} // namespace plenta
