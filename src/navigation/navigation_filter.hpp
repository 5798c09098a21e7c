#pragma once
// The navigation policy of the main window: the service, its sign-in providers, local hosts and in-page
// schemes stay in the window; everything else is refused, and web, mail and telephone targets are handed to the
// system's default handler.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace kavora::navigation {

// The pure decision: true when the target may load in the window.
bool isAllowedInWindow(const url::Url& target);

// Opens a URL outside the window; the error is the system's text.
using OpenExternal = std::function<std::expected<void, std::string>(std::string_view url)>;

// Hands the target's full text to `open` when its scheme is http, https, mailto or tel; otherwise does
// nothing. A failure is logged as "[kavora] could not open <url> externally: <error>".
void openExternally(const url::Url& target, const OpenExternal& open);

// The callback: allowed targets proceed (true); any other target is opened externally where that applies,
// and refused (false) whether or not that worked.
bool navigationFilter(const url::Url& target, const OpenExternal& open);

}  // namespace kavora::navigation
