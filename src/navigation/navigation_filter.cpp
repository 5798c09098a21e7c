/*
 * Decides where a navigation goes and hands refused targets to the system. The allow-list is
 * always asked before the external schemes, since http and https can match both: an https page on
 * a listed host stays in the window, and on another host it leaves. classifyNavigation starts from
 * text and only reports the decision, while navigationFilter starts from a parsed URL and acts on
 * it through openExternally.
 */
#include "navigation/navigation_filter.hpp"

#include <algorithm>

#include "config/app_config.hpp"
#include "encoding/utf8.hpp"
#include "log/log.hpp"
#include "navigation/allow_lists.hpp"

namespace kavora::navigation {

const std::array<std::string, 2>& serviceHosts() {
    static const std::array<std::string, 2> hosts = {config::appConfig().serviceHost,
                                                     "www." + config::appConfig().serviceHost};
    return hosts;
}

const AllowList& windowAllowList() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const AllowList list = [] {
        AllowList l;
        l.schemes.assign(inWindowSchemes.begin(), inWindowSchemes.end());
        l.hosts.assign(localHosts.begin(), localHosts.end());
        l.hosts.insert(l.hosts.end(), serviceHosts().begin(), serviceHosts().end());
        l.hosts.insert(l.hosts.end(), signInHosts.begin(), signInHosts.end());
        l.hostSuffixes.assign(signInHostSuffixes.begin(), signInHostSuffixes.end());
        return l;
    }();
    return list;
}

bool isAllowedInWindow(const url::Url& target) {
    return windowAllowList().allows(target);
}

std::string handOffText(const url::Url& target) {
    if (target.scheme() != "mailto" || target.search().empty()) return target.href();
    // hfields = hfield *( "&" hfield ), hfield = hfname "=" hfvalue; names compare without regard to case.
    const std::string_view query = target.search().substr(1);
    std::string kept;
    for (std::size_t start = 0; start <= query.size();) {
        // Without a further "&", find gives npos and min turns it into the query's end; start then
        // becomes size + 1, which ends the loop.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view field = query.substr(start, end - start);
        // Decoded before comparing, so "%61ttach" is recognised as "attach". A field without "="
        // is all name.
        std::string name = encoding::percentDecode(field.substr(0, field.find('=')));
        std::ranges::transform(name, name.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
        // Appends the field as it was written, not the decoded name, so its escapes survive.
        if (name != "attach" && name != "attachment") kept.append(kept.empty() ? "" : "&").append(field);
        start = end + 1;
    }
    const std::string_view href = target.href();
    const std::size_t queryStart = href.size() - target.hash().size() - target.search().size();
    return std::string(href.substr(0, queryStart)) + (kept.empty() ? "" : "?" + kept) + std::string(target.hash());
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
    // Tested here as well, so callers can pass any refused target without checking its scheme
    // first.
    if (!opensExternally(target)) return;
    const std::string text = handOffText(target);
    if (auto opened = open(text); !opened) logLine("could not open " + text + " externally: " + opened.error());
}

bool navigationFilter(const url::Url& target, const OpenExternal& open) {
    if (isAllowedInWindow(target)) return true;
    openExternally(target, open);
    return false;
}

}  // namespace kavora::navigation
