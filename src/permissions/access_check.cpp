/*
 * Decides whether a page's request for a command is allowed. checkAccess finds the entries listed
 * under the exact command name, grantMatches tests each against the caller's origin, window and
 * webview, and globMatch compares the patterns.
 */
#include "permissions/permission_table.hpp"

namespace kavora::permissions {
namespace {

// An empty pattern list matches nothing, so an entry without window or webview patterns never
// applies.
bool anyMatches(const std::vector<std::string>& patterns, std::string_view text) {
    for (const std::string& pattern : patterns)
        if (globMatch(pattern, text)) return true;
    return false;
}

bool grantMatches(const Grant& grant, const AccessRequest& request) {
    if (grant.origin.kind != request.origin.kind) return false;
    if (grant.origin.kind == OriginKind::Remote && !globMatch(grant.origin.urlPattern, request.origin.url))
        return false;
    return anyMatches(grant.windowPatterns, request.windowLabel) &&
           anyMatches(grant.webviewPatterns, request.webviewLabel);
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point: linear in practice, no recursion on hostile patterns.
    std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star and lets it cover nothing at first; each later mismatch returns
            // here and gives it one more character. With "a*c" and "abcc" the star grows from ""
            // to "b" to "bc".
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

AccessDecision checkAccess(const PagePermissionTable& table, const AccessRequest& request) {
    // Denials come first, so one match refuses whatever the granted list holds.
    if (const auto denied = table.denied.find(request.command); denied != table.denied.end())
        for (const Grant& entry : denied->second)
            if (grantMatches(entry, request)) return {};
    // The decision points into the table's entries, so the table must outlive it unchanged.
    AccessDecision decision;
    if (const auto granted = table.granted.find(request.command); granted != table.granted.end())
        for (const Grant& entry : granted->second)
            if (grantMatches(entry, request)) decision.grants.push_back(&entry);
    decision.allowed = !decision.grants.empty();
    return decision;
}

}  // namespace kavora::permissions
