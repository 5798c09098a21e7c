#pragma once
// The navigation policy of the main window: the service, its sign-in providers, local hosts and in-page
// schemes stay in the window; everything else is refused, and web, mail and telephone targets are handed to the
// system's default handler.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "navigation/allow_list.hpp"
#include "navigation/navigation_decision.hpp"
#include "url/url.hpp"

namespace kavora::navigation {

// The main window's allow-list: the in-window schemes, the local, service and sign-in hosts and the sign-in
// host suffixes of allow_lists.hpp.
const AllowList& windowAllowList();

// The pure decision: true when the target may load in the window (windowAllowList().allows).
bool isAllowedInWindow(const url::Url& target);

// True when a refused target is handed to the system's default handler: its scheme is http, https, mailto or
// tel. Every other refused target is opened nowhere.
bool opensExternally(const url::Url& target);

// The window's decision for a navigation target as the webview reports it, in text. The text is parsed with
// the WHATWG URL parser; a text that it rejects is Refused (it cannot be checked against the allow-lists).
// A parsed target is Window when isAllowedInWindow, else External when opensExternally, else Refused. Pure:
// opens nothing, logs nothing. Cannot fail.
NavigationDecision classifyNavigation(std::string_view targetText);

// The text handed to the system for a refused target: its serialisation, except that a mailto URL loses its
// "attach" and "attachment" header fields (RFC 6068 names them freely, and mail programs that honour them would
// attach a local file of the page's choosing).
std::string handOffText(const url::Url& target);

// Opens a URL outside the window; the error is the system's text.
using OpenExternal = std::function<std::expected<void, std::string>(std::string_view url)>;

// Hands handOffText(target) to `open` when opensExternally(target); otherwise does nothing. A failure is logged
// as "[kavora] could not open <url> externally: <error>". Callers hand off only top-level navigations: a frame's
// own navigation goes nowhere.
void openExternally(const url::Url& target, const OpenExternal& open);

// The callback: allowed targets proceed (true); any other target is opened externally where that applies,
// and refused (false) whether or not that worked.
bool navigationFilter(const url::Url& target, const OpenExternal& open);

}  // namespace kavora::navigation
