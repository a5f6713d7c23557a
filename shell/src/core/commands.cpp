/*
 * Holds the named commands the interface can call and runs them. Each name maps to an argument
 * spec and either a sync or an async handler. dispatch looks up the name, turns null arguments
 * into an empty object, and checks them against the spec. It then runs a sync handler in place,
 * turning thrown exceptions into error results. An async handler runs on a worker with a reply
 * wrapper that answers once and delivers on the GUI thread. CommandResult::to_envelope turns an
 * answer into the JSON the interface reads.
 */
#include "commands.h"

#include "dispatch.h"

#include <atomic>

namespace plenta {

// Gives {"ok":true,"value":…} or {"ok":false,"error":…} as compact JSON with no indentation and no
// ASCII escaping.
std::string CommandResult::to_envelope() const {
    Json envelope =
        m_ok ? Json{{"ok", true}, {"value", m_value}} : Json{{"ok", false}, {"error", m_error}};
    // Invalid UTF-8 in an error text must not turn a reply into an exception.
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The wording used in "must be …" messages from validate_arguments.
const char* type_name(ArgType type) {
    switch (type) {
    case ArgType::String:
        return "a string";
    case ArgType::Boolean:
        return "a boolean";
    case ArgType::Number:
        return "a number";
    case ArgType::Integer:
        return "an integer";
    case ArgType::Object:
        return "an object";
    case ArgType::Any:
        return "a value";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "a value";
}

bool has_type(const Json& value, ArgType type) {
    switch (type) {
    case ArgType::String:
        return value.is_string();
    case ArgType::Boolean:
        return value.is_boolean();
    case ArgType::Number:
        return value.is_number();
    case ArgType::Integer:
        // An integer-valued float passes as well, so 3.0 is accepted and 3.5 is not.
        return value.is_number_integer() ||
               (value.is_number_float() &&
                value.get<double>() == static_cast<long long>(value.get<double>()));
    case ArgType::Object:
        return value.is_object();
    case ArgType::Any:
        return true;
    }
    return false;
}

// Only exceptions derived from std::exception become error results; anything else still propagates
// to the caller.
template <typename F> CommandResult run_guarded(F&& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        return CommandResult::error(e.what());
    }
}

} // namespace

// Missing and null are treated alike. Only the first failing spec is reported, and arguments with
// no spec are not checked.
std::optional<std::string> validate_arguments(const std::string& command, const Json& args,
                                              const std::vector<ArgSpec>& specs) {
    const std::string prefix = "invalid args for command `" + command + "`: ";
    if (!args.is_object())
        return prefix + "the arguments must be a JSON object";
    for (const auto& spec : specs) {
        auto it = args.find(spec.name);
        if (it == args.end() || it->is_null()) {
            if (spec.optional)
                continue;
            return prefix + "missing required argument `" + spec.name + "`";
        }
        if (!has_type(*it, spec.type))
            return prefix + "argument `" + spec.name + "` must be " + type_name(spec.type);
    }
    return std::nullopt;
}

// try_emplace keeps the first registration. A duplicate name returns false and leaves the existing
// entry in place, which is why the registration code ANDs the results together.
bool CommandTable::add(const std::string& name, std::vector<ArgSpec> args, SyncHandler handler) {
    return m_commands.try_emplace(name, Entry{std::move(args), std::move(handler), nullptr}).second;
}

// The entry's sync handler stays null, and dispatch tests that to choose the async path.
bool CommandTable::add_async(const std::string& name, std::vector<ArgSpec> args,
                             AsyncHandler handler) {
    return m_commands.try_emplace(name, Entry{std::move(args), nullptr, std::move(handler)}).second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, entry] : m_commands)
        out.push_back(name);
    return out;
}

// Every path calls `reply` once. Sync and error replies come back on the calling thread, while
// async replies are delivered through run_on_gui.
void CommandTable::dispatch(CommandCall call, Reply reply) const {
    auto it = m_commands.find(call.name);
    if (it == m_commands.end()) {
        reply(CommandResult::error("unknown command `" + call.name + "`"));
        return;
    }
    // This lets a command with no arguments be called with null, and then the object check in
    // validate_arguments passes.
    if (call.args.is_null())
        call.args = Json::object();
    if (auto error = validate_arguments(call.name, call.args, it->second.args)) {
        reply(CommandResult::error(*error));
        return;
    }
    if (it->second.sync) {
        reply(run_guarded([&] { return it->second.sync(call); }));
        return;
    }
    // The handler may answer from any thread, but only once; the answer travels to the GUI.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Shared so that every copy of `once` given to the handler reaches the same reply.
    auto shared_reply = std::make_shared<Reply>(std::move(reply));
    Reply once = [answered, shared_reply](CommandResult result) {
        // Only the first answer is delivered. If a handler replies and then throws, the error from
        // the catch below is dropped.
        if (answered->exchange(true))
            return;
        run_on_gui([shared_reply, result = std::move(result)]() { (*shared_reply)(result); });
    };
    // The handler is copied into the worker job and the call is moved in, so the job does not
    // depend on the table entry or the caller's copy.
    run_on_worker([handler = it->second.async, call = std::move(call), once]() mutable {
        try {
            handler(std::move(call), once);
        } catch (const std::exception& e) {
            once(CommandResult::error(e.what()));
        }
    });
}

} // namespace plenta
