// Any text through the navigation decision: no crash, text the URL parser rejects goes nowhere, and every web
// target allowed in the window is on an allow-list, byte for byte.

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
           // Ends with, as the rule says: the suffix alone (an empty first label, which no one can register) matches.
           std::ranges::any_of(signInHostSuffixes, [host](std::string_view s) { return host.ends_with(s); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavora::navigation::NavigationOutcome;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decision = kavora::navigation::classifyNavigation(text);
    if (!decision.target) {
        if (decision.outcome != NavigationOutcome::Refused) std::abort();  // what cannot be read goes nowhere
        return 0;
    }
    const kavora::url::Url& target = *decision.target;
    const bool allowed = decision.outcome == NavigationOutcome::Window;
    if (allowed != kavora::navigation::isAllowedInWindow(target)) std::abort();
    const std::string_view scheme = target.scheme();
    if (allowed && (scheme == "http" || scheme == "https") && !onAllowList(target.hostname())) std::abort();
    // An object URL stays only with an allowed web origin inside; a data URL never does.
    if (allowed && scheme == "data") std::abort();
    if (allowed && scheme == "blob") {
        const auto inner = kavora::url::parse(target.pathname());
        if (!inner || !onAllowList(inner->hostname())) std::abort();
    }
    // Deciding twice gives the same answer, and the decision survives a round trip through the serialisation.
    if (kavora::navigation::classifyNavigation(target.href()).outcome != decision.outcome) std::abort();
    return 0;
}
