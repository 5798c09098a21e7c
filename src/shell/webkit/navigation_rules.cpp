#include "shell/webkit/navigation_rules.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string_view>

namespace kavora::shell::webkit {
namespace {

// WebKit's rule expressions know no alternation; every allowed form is a rule of its own.
std::string escapeDots(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '.') out += '\\';
        out += c;
    }
    return out;
}

nlohmann::json topLevelDocuments(const std::string& urlFilter) {
    return {{"url-filter", urlFilter}, {"resource-type", {"document"}}, {"load-context", {"top-frame"}}};
}

}  // namespace

std::string topLevelNavigationRules(const navigation::AllowList& allowList) {
    auto rules = nlohmann::json::array();
    rules.push_back({{"trigger", topLevelDocuments(".*")}, {"action", {{"type", "block"}}}});
    const auto allow = [&rules](const std::string& urlFilter) {
        rules.push_back({{"trigger", topLevelDocuments(urlFilter)}, {"action", {{"type", "ignore-previous-rules"}}}});
    };
    // Put together by appending: g++ 12 warns falsely (-Wrestrict) about "x" + std::string at -O3.
    const auto pattern = [](std::initializer_list<std::string_view> parts) {
        std::string text;
        for (const std::string_view part : parts) text.append(part);
        return text;
    };
    for (const std::string& scheme : allowList.schemes) allow(pattern({"^", escapeDots(scheme), ":"}));
    // The host ends where the port or the path begins: WebKit writes every web URL with a path.
    const auto allowHost = [&](const std::string& host) {
        allow(pattern({"^https?://([^/@]*@)?", host, "(:[0-9]+)?/"}));
        allow(pattern({"^blob:https?://", host, "(:[0-9]+)?/"}));
    };
    for (const std::string& host : allowList.hosts) allowHost(escapeDots(host));
    for (const std::string& suffix : allowList.hostSuffixes) allowHost(pattern({"[^/@:]*", escapeDots(suffix)}));
    return rules.dump();
}

}  // namespace kavora::shell::webkit
