#include "core/commands.h"

namespace plenta {

namespace {

CommandResult not_available(const CommandCall& call) {
    return CommandResult::error("`" + call.name +
                                "` is not available yet in this version of Plenta");
}

} // namespace

bool register_oauth_commands(CommandTable& table) {
    bool ok = true;
    ok &= table.add("start_oauth_server", {}, not_available);
    ok &= table.add("wait_for_oauth_callback", {}, not_available);
    ok &= table.add("open_oauth_webview",
                    {{"url", ArgType::String},
                     {"redirectPrefix", ArgType::String},
                     {"label", ArgType::String},
                     {"title", ArgType::String}},
                    not_available);
    return ok;
}

} // namespace plenta
