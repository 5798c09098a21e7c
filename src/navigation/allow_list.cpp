#include "navigation/allow_list.hpp"

#include <algorithm>

namespace kavora::navigation {
namespace {

bool isWeb(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

}  // namespace

bool AllowList::allows(const url::Url& target) const {
    const std::string_view scheme = target.scheme();
    if (std::ranges::find(schemes, scheme) != schemes.end()) return true;
    if (scheme == "blob") {
        // The URL Standard's origin of a blob URL: that of the URL in its path, when that is a web URL.
        const auto inner = url::parse(target.pathname());
        return inner && isWeb(inner->scheme()) && allows(*inner);
    }
    if (!isWeb(scheme)) return false;
    const std::string_view host = target.hostname();
    return std::ranges::find(hosts, host) != hosts.end() ||
           std::ranges::any_of(hostSuffixes, [host](const std::string& suffix) { return host.ends_with(suffix); });
}

}  // namespace kavora::navigation
