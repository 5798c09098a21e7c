#pragma once
// The compiled-in access table of the page-to-host bridge: which page may call which facility command.
// This build grants nothing: the catalogue describes every facility's permissions, and the lists of granted
// and denied entries are empty, so every facility command a page sends is refused.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavora::permissions {

// One named permission of a facility: the commands it allows or denies and, for commands that touch URLs,
// the URL scopes it allows.
struct Permission {
    std::string identifier;  // e.g. "allow-open-url"
    std::string description;
    std::vector<std::string> allowCommands;
    std::vector<std::string> denyCommands;
    std::vector<std::string> allowUrlScopes;
};

struct PermissionSet {
    std::string identifier;  // e.g. "default"
    std::vector<std::string> permissions;
};

struct FacilityCatalogue {
    std::string facility;               // the command prefix, e.g. "dialog" for "dialog.message"
    std::vector<std::string> commands;  // every command the facility has on the bridge
    std::vector<Permission> permissions;
    std::vector<PermissionSet> sets;
};

enum class OriginKind { Local, Remote };

struct OriginCondition {
    OriginKind kind = OriginKind::Local;
    std::string urlPattern;  // for Remote: a glob over the page URL ("*" matches any run of characters)
};

struct Grant {
    OriginCondition origin;
    std::vector<std::string> windowPatterns;   // globs over window labels
    std::vector<std::string> webviewPatterns;  // globs over webview labels
    std::optional<std::size_t> scope;          // index into commandScopes
};

struct Scope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct PagePermissionTable {
    std::vector<FacilityCatalogue> catalogue;
    std::map<std::string, std::vector<Grant>, std::less<>> granted;  // by full command name
    std::map<std::string, std::vector<Grant>, std::less<>> denied;
    std::vector<Scope> commandScopes;
    std::vector<Scope> globalScopes;
};

// The table of this build (read-only, shared by every window).
const PagePermissionTable& pagePermissionTable();

struct RequestOrigin {
    OriginKind kind = OriginKind::Remote;
    std::string url;  // the page's URL, for Remote
};

struct AccessRequest {
    std::string_view command;  // full name, "<facility>.<command>"
    RequestOrigin origin;
    std::string_view windowLabel;
    std::string_view webviewLabel;
};

struct AccessDecision {
    bool allowed = false;
    std::vector<const Grant*> grants;  // the matching grants when allowed
};

// The access check: a matching denied entry refuses; otherwise the matching granted entries allow; none refuses.
AccessDecision checkAccess(const PagePermissionTable& table, const AccessRequest& request);

// "*" matches any run of characters, "?" one character; everything else matches itself.
bool globMatch(std::string_view pattern, std::string_view text);

}  // namespace kavora::permissions
