#pragma once
// The page-to-host bridge, host side. Pages reach it only through the entry script that the shell injects
// into top-level documents; every request carries this run's random key and an id that its reply carries back,
// and the access table decides what a request may do (in this build: nothing). The message channel itself is the
// backend's (Backend::bridgeTransport).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/repeat_limit.hpp"
#include "permissions/permission_table.hpp"

namespace kavora::shell {

struct BridgeReply {
    std::int64_t id = 0;  // the request's id
    bool ok = false;
    std::string payload;  // ok: the answer as JSON text; otherwise the rejection text
    // The text the page-side entry receives: {"id":<id>,"ok":true,"value":<payload>} or
    // {"id":<id>,"ok":false,"error":"<payload>"}.
    std::string toJson() const;
};

class Bridge {
public:
    // Runs a command that the access table allowed: (command, args as JSON text) -> answer or rejection text.
    using Dispatcher = std::function<std::expected<std::string, std::string>(std::string_view, const std::string&)>;

    // Requests longer than this, or nested deeper, are dropped unread.
    static constexpr std::size_t maxRequestBytes = 1 << 20;
    static constexpr int maxRequestDepth = 64;

    Bridge(const permissions::PagePermissionTable& table, std::string localOrigin, Dispatcher dispatch);

    // The entry script: takes the channel from `transportExpression` (see Backend::bridgeTransport), defines
    // `invoke` in a closure and runs each facility script `(invoke) => {...}` with it. Nothing is left in the
    // page's global scope, and the key never passes through anything a page script can replace.
    std::string entryScript(const std::vector<std::string>& facilityScripts,
                            std::string_view transportExpression) const;

    // For a channel that lives in a script world of the backend's own, which neither the page's scripts nor its
    // frames can reach (Backend::bridgeIsolated): the two halves of the entry.
    // - pageEntryScript runs in the page's world: `invoke` and the facility scripts as above, but the requests
    //   carry no key; they go to the other world as DOM events of the top-level document ("kavora-bridge-request",
    //   whose detail is the request text) and the replies come back the same way ("kavora-bridge-reply"). A page
    //   may send such events itself: they are requests like any other, checked by the access table.
    // - senderScript runs in the backend's world: takes the channel from `transportExpression`, adds this run's
    //   key to each request text it relays and relays the replies back. The key never enters the page's world.
    std::string pageEntryScript(const std::vector<std::string>& facilityScripts) const;
    std::string senderScript(std::string_view transportExpression) const;

    // Handles one request text from a page at `pageUrl` in the window `windowLabel`. No reply (nullopt) means
    // the request was dropped: it was not a request of ours, its key was wrong, or it was too large or too deep
    // to read. One log line says so, at most once per droppedLineInterval (a page can send requests in a loop);
    // the next line says how many were not reported. Main thread only.
    std::optional<BridgeReply> handle(std::string_view requestText, std::string_view pageUrl,
                                      std::string_view windowLabel);

    static constexpr std::chrono::seconds droppedLineInterval{10};

    // The name of the message channel a backend registers where channels have names ("kavora").
    static constexpr std::string_view channelName = "kavora";

private:
    const permissions::PagePermissionTable& table_;
    std::string localOrigin_;
    std::string key_;
    Dispatcher dispatch_;
    RepeatLimit droppedLines_{droppedLineInterval};

    std::string entry(const std::vector<std::string>& facilityScripts, std::string_view transportExpression,
                      bool keyed) const;
    void logDropped(std::string_view pageUrl, std::string_view why);
};

}  // namespace kavora::shell
