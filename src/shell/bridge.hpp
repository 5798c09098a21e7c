#pragma once
// The page-to-host bridge, host side. Pages reach it only through the entry script that the shell injects
// into top-level documents; every request carries this run's random key, and the access table decides what a
// request may do (in this build: nothing).

#include <expected>
#include <functional>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "permissions/permission_table.hpp"

namespace kavora::shell {

struct BridgeReply {
    bool ok = false;
    std::string payload;  // ok: the answer as JSON text; otherwise the rejection text
    // The text the page-side entry receives: {"ok":true,"value":<payload>} or {"ok":false,"error":"<payload>"}.
    std::string toJson() const;
};

class Bridge {
public:
    // Runs a command that the access table allowed: (command, args as JSON text) -> answer or rejection text.
    using Dispatcher = std::function<std::expected<std::string, std::string>(std::string_view, const std::string&)>;

    Bridge(const permissions::PagePermissionTable& table, std::string localOrigin, Dispatcher dispatch);

    // The entry script: defines `invoke` in a closure and runs each facility script `(invoke) => {...}` with it.
    // Nothing is left in the page's global scope.
    std::string entryScript(const std::vector<std::string>& facilityScripts) const;

    // Handles one request text from a page at `pageUrl` in the window `windowLabel`. No reply (nullopt) means
    // the request was dropped: it was not a request of ours or its key was wrong (one log line says so).
    std::optional<BridgeReply> handle(std::string_view requestText, std::string_view pageUrl,
                                      std::string_view windowLabel) const;

    // The name of the message channel the backend registers ("kavora").
    static constexpr std::string_view channelName = "kavora";

private:
    const permissions::PagePermissionTable& table_;
    std::string localOrigin_;
    std::string key_;
    Dispatcher dispatch_;
};

}  // namespace kavora::shell
