#pragma once
// Where a window may go, as data: schemes allowed whatever the rest of the URL, and web hosts allowed exactly or
// by suffix. Hosts are compared byte for byte with the host that the URL parser serialises (lower-case, ASCII,
// trailing dot kept, no port).

#include <string>
#include <vector>

#include "url/url.hpp"

namespace kavora::navigation {

struct AllowList {
    std::vector<std::string> schemes;       // allowed whatever the host
    std::vector<std::string> hosts;         // http and https: allowed when the host equals one
    std::vector<std::string> hostSuffixes;  // http and https: allowed when the host ends with one ("." first)

    // True when `target` may load in the window: its scheme is listed; or it is http or https and its host is
    // allowed; or it is blob and the origin inside it is an http or https origin whose host is allowed (a page
    // of a refused host cannot bring its own content into the window by an object URL). Anything else, data
    // URLs among them (their origin is opaque), is refused.
    bool allows(const url::Url& target) const;
};

}  // namespace kavora::navigation
