#pragma once

// Native commands that pages call through the bridge.
//
// A command is registered once, by name, in a CommandTable together with the arguments it
// needs. The router checks those arguments before the handler runs, so a handler can read
// `call.args` without re-checking types. Every call is answered exactly once.
//
// Synchronous commands (`add`) run on the GUI thread and return a CommandResult.
//
// Asynchronous commands (`add_async`) are started on a worker thread of their own and get a
// Reply. Call it exactly once, from any thread: it hops back to the GUI thread through
// `run_on_gui` (dispatch.h) before the page sees the answer. Anything touching windows from
// a worker thread must go through `run_on_gui` as well, e.g.
//
//     table.add_async("wait_for_thing", {}, [](CommandCall call, Reply reply) {
//         auto value = block_until_ready();                  // worker thread
//         run_on_gui([host = call.host, value] { host->emit("thing-ready", value, {}); });
//         reply(CommandResult::ok(value));
//     });
//
// Errors are plain texts; the page's promise rejects with exactly that string.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace plenta {

using Json = nlohmann::json;

class ShellHost;

class CommandResult {
  public:
    static CommandResult ok(Json value = nullptr) {
        return CommandResult(true, std::move(value), {});
    }
    static CommandResult error(std::string text) {
        return CommandResult(false, nullptr, std::move(text));
    }

    bool is_ok() const { return m_ok; }
    const Json& value() const { return m_value; }
    const std::string& error_text() const { return m_error; }

    // {"ok":true,"value":...} or {"ok":false,"error":"..."}: the envelope the bridge unpacks.
    std::string to_envelope() const;

  private:
    CommandResult(bool ok, Json value, std::string error)
        : m_ok(ok), m_value(std::move(value)), m_error(std::move(error)) {}
    bool m_ok;
    Json m_value;
    std::string m_error;
};

using Reply = std::function<void(CommandResult)>;

struct CommandCall {
    std::string name;
    Json args = Json::object();
    std::string window_label;  // the calling window, filled in by the shell
    ShellHost* host = nullptr; // windows and events; use only on the GUI thread
};

enum class ArgType { String, Boolean, Number, Integer, Object, Any };

struct ArgSpec {
    std::string name;
    ArgType type;
    bool optional = false;
};

using SyncHandler = std::function<CommandResult(const CommandCall&)>;
using AsyncHandler = std::function<void(CommandCall, Reply)>;

// Checks call arguments against the specs: the error text names the argument.
std::optional<std::string> validate_arguments(const std::string& command, const Json& args,
                                              const std::vector<ArgSpec>& specs);

class CommandTable {
  public:
    // False when the name is already taken: two handlers for one name is a wiring bug.
    [[nodiscard]] bool add(const std::string& name, std::vector<ArgSpec> args, SyncHandler handler);
    [[nodiscard]] bool add_async(const std::string& name, std::vector<ArgSpec> args,
                                 AsyncHandler handler);

    bool contains(const std::string& name) const { return m_commands.contains(name); }
    std::vector<std::string> names() const;

    // Validates and runs the call; `reply` is always called once (for async commands, later
    // and on the GUI thread). Unknown names and bad arguments are answered with an error.
    void dispatch(CommandCall call, Reply reply) const;

  private:
    struct Entry {
        std::vector<ArgSpec> args;
        SyncHandler sync;
        AsyncHandler async;
    };
    std::map<std::string, Entry> m_commands;
};

// The eight native commands of the shell, in one table.
bool register_native_commands(CommandTable& table);
bool register_oauth_commands(CommandTable& table);

} // namespace plenta
