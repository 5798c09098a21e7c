// Any text through the URL parser and the navigation decision: no crash, and every web target allowed in the
// window is on an allow-list, byte for byte.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "navigation/allow_lists.hpp"
#include "navigation/navigation_filter.hpp"

namespace {

bool onAllowList(std::string_view host) {
    using namespace kavora::navigation;
    const auto equals = [host](std::string_view entry) { return host == entry; };
    return std::ranges::any_of(localHosts, equals) || std::ranges::any_of(serviceHosts(), equals) ||
           std::ranges::any_of(signInHosts, equals) ||
           std::ranges::any_of(signInHostSuffixes, [host](std::string_view s) {
               return host.size() > s.size() && host.ends_with(s);
           });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto target = kavora::url::parse(text);
    if (!target) return 0;
    const bool allowed = kavora::navigation::isAllowedInWindow(*target);
    const std::string_view scheme = target->scheme();
    if (allowed && (scheme == "http" || scheme == "https") && !onAllowList(target->hostname())) std::abort();
    // Deciding twice gives the same answer, and the decision survives a round trip through the serialisation.
    const auto again = kavora::url::parse(target->href());
    if (!again || kavora::navigation::isAllowedInWindow(*again) != allowed) std::abort();
    return 0;
}
