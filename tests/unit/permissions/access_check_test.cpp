/*
 * Checks how a page's command is allowed or refused, from the wildcard matcher up to the full
 * decision. The real page table is tested first and must refuse what it is asked, so the matching
 * rules are then tried on small tables built in the tests. A request carries a command, an origin,
 * a window label and a webview label, and the decision also lists the grants that matched.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "permissions/permission_table.hpp"

namespace kavora::permissions {
namespace {

TEST(GlobMatch, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    for (const Case& c : {Case{"main", "main", true}, Case{"main", "mains", false}, Case{"*", "", true},
                          Case{"*", "anything", true}, Case{"ma?n", "main", true}, Case{"ma?n", "man", false},
                          Case{"https://*.kavora.example/*", "https://app.kavora.example/x", true},
                          Case{"https://*.kavora.example/*", "https://kavora.example/x", false},
                          Case{"a*b*c", "aXXbYYc", true}, Case{"a*b*c", "aXXbYY", false}, Case{"**a", "ba", true}})
        EXPECT_EQ(globMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(PagePermissionTable, GrantsNothingButDescribesEveryFacility) {
    const PagePermissionTable& table = pagePermissionTable();
    EXPECT_TRUE(table.granted.empty());
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.commandScopes.empty());
    EXPECT_TRUE(table.globalScopes.empty());
    std::vector<std::string> facilities;
    for (const auto& catalogue : table.catalogue) facilities.push_back(catalogue.facility);
    for (const char* expected : {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window",
                                 "dialog", "opener", "updater", "window-state"})
        EXPECT_NE(std::ranges::find(facilities, expected), facilities.end()) << expected;
    // These commands belong to facilities found in the catalogue above, so the refusals show that
    // being described there grants nothing, whether the origin is local or remote.
    for (const char* command : {"dialog.message", "dialog.confirm", "opener.open_url", "window.set_title",
                                "updater.download_and_install", "window-state.save_window_state"}) {
        for (const OriginKind kind : {OriginKind::Local, OriginKind::Remote})
            EXPECT_FALSE(checkAccess(table, {command, {kind, "https://kavora.example/"}, "main", "main"}).allowed)
                << command;
    }
}

// Makes an entry with a single window pattern and a single webview pattern; passing std::nullopt
// or {} as the scope leaves the entry without one.
Grant grant(OriginKind kind, std::string urlPattern, std::string window, std::string webview,
            std::optional<std::size_t> scope) {
    Grant made;
    made.origin = {kind, std::move(urlPattern)};
    made.windowPatterns = {std::move(window)};
    made.webviewPatterns = {std::move(webview)};
    made.scope = scope;
    return made;
}

// The check itself, on a table that does grant something.
TEST(CheckAccess, DeniedEntriesWinAndEveryConditionMustMatch) {
    PagePermissionTable table;
    table.granted["dialog.message"] = {
        grant(OriginKind::Local, "", "main", "*", std::nullopt),
        grant(OriginKind::Remote, "https://kavora.example/*", "main", "main", 0),
    };
    table.denied["dialog.message"] = {grant(OriginKind::Remote, "https://kavora.example/admin/*", "*", "*", {})};

    // The same label serves as window and webview. The local grant takes any webview, so its
    // refusal for "other" below comes from the window pattern alone.
    const auto check = [&](OriginKind kind, const char* url, const char* window) {
        return checkAccess(table, {"dialog.message", {kind, url}, window, window}).allowed;
    };
    EXPECT_TRUE(check(OriginKind::Local, "", "main"));
    EXPECT_FALSE(check(OriginKind::Local, "", "other")) << "window label must match";
    EXPECT_TRUE(check(OriginKind::Remote, "https://kavora.example/page", "main"));
    EXPECT_FALSE(check(OriginKind::Remote, "https://evil.test/page", "main")) << "origin must match";
    EXPECT_FALSE(check(OriginKind::Remote, "https://kavora.example/admin/x", "main")) << "a denial wins";
    // The table has no entry for this command, neither granted nor denied, and that alone means
    // refusal.
    EXPECT_FALSE(checkAccess(table, {"dialog.ask", {OriginKind::Local, ""}, "main", "main"}).allowed);
    const auto decision =
        checkAccess(table, {"dialog.message", {OriginKind::Remote, "https://kavora.example/"}, "main", "main"});
    // The command has two grants, but just the one whose origin matched may be returned. The size
    // is asserted first because the next line indexes the list.
    ASSERT_EQ(decision.grants.size(), 1u);
    // Scope 0 identifies the remote grant, as the local one was made without a scope.
    EXPECT_EQ(decision.grants[0]->scope, 0u);
}

// A grant (and a denial) holds only where both its window pattern and its webview pattern match: each label is
// checked on its own.
TEST(CheckAccess, TheWindowAndTheWebviewLabelMustEachMatch) {
    PagePermissionTable table;
    table.granted["dialog.message"] = {grant(OriginKind::Local, "", "main", "main", std::nullopt)};
    table.granted["window.close"] = {grant(OriginKind::Local, "", "*", "*", std::nullopt)};
    // The denial covers the webview "side" in any window. In the cases below main/side is
    // therefore refused, while side/main stays allowed: a window that happens to have the denied
    // label does not trigger it.
    table.denied["window.close"] = {grant(OriginKind::Local, "", "*", "side", {})};
    const struct {
        const char* command;
        const char* window;
        const char* webview;
        bool allowed;
    } cases[] = {
        {"dialog.message", "main", "main", true},   {"dialog.message", "main", "other", false},
        {"dialog.message", "other", "main", false}, {"dialog.message", "other", "other", false},
        {"window.close", "main", "main", true},     {"window.close", "main", "side", false},
        {"window.close", "side", "main", true},
    };
    for (const auto& c : cases) {
        // Names the command and both labels in a failure, since the loop runs one expectation for
        // many rows.
        SCOPED_TRACE(std::string(c.command) + " " + c.window + "/" + c.webview);
        EXPECT_EQ(checkAccess(table, {c.command, {OriginKind::Local, ""}, c.window, c.webview}).allowed, c.allowed);
    }
}

}  // namespace
}  // namespace kavora::permissions
