#include "navigation/navigation_filter.hpp"

#include <algorithm>

#include "config/app_config.hpp"
#include "log/log.hpp"
#include "navigation/allow_lists.hpp"

namespace kavora::navigation {

const std::array<std::string, 2>& serviceHosts() {
    static const std::array<std::string, 2> hosts = {config::appConfig().serviceHost,
                                                     "www." + config::appConfig().serviceHost};
    return hosts;
}

bool isAllowedInWindow(const url::Url& target) {
    const std::string_view scheme = target.scheme();
    if (std::ranges::find(inWindowSchemes, scheme) != inWindowSchemes.end()) return true;
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view host = target.hostname();
    const auto equalsHost = [host](std::string_view entry) { return host == entry; };
    return std::ranges::any_of(localHosts, equalsHost) || std::ranges::any_of(serviceHosts(), equalsHost) ||
           std::ranges::any_of(signInHosts, equalsHost) ||
           std::ranges::any_of(signInHostSuffixes, [host](std::string_view suffix) { return host.ends_with(suffix); });
}

bool opensExternally(const url::Url& target) {
    return std::ranges::find(externalSchemes, target.scheme()) != externalSchemes.end();
}

NavigationDecision classifyNavigation(std::string_view targetText) {
    auto parsed = url::parse(targetText);
    if (!parsed) return {NavigationOutcome::Refused, std::nullopt};
    const NavigationOutcome outcome = isAllowedInWindow(*parsed) ? NavigationOutcome::Window
                                      : opensExternally(*parsed) ? NavigationOutcome::External
                                                                 : NavigationOutcome::Refused;
    return {outcome, std::move(*parsed)};
}

void openExternally(const url::Url& target, const OpenExternal& open) {
    if (!opensExternally(target)) return;
    const std::string& text = target.href();
    if (auto opened = open(text); !opened) logLine("could not open " + text + " externally: " + opened.error());
}

bool navigationFilter(const url::Url& target, const OpenExternal& open) {
    if (isAllowedInWindow(target)) return true;
    openExternally(target, open);
    return false;
}

}  // namespace kavora::navigation
