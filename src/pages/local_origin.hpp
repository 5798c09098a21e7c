#pragma once
// Where the embedded pages live: the window shell registers the page scheme and serves every request on it
// through pages::servePageRequest. Shared by the shell, the page server and the navigation filter.

#include <string_view>

namespace kavora::pages {

// The custom URI scheme of the embedded pages.
inline constexpr std::string_view shellPageScheme = "kavora";
// The host under which a webview that shows custom schemes as plain http (WebView2) presents the pages.
inline constexpr std::string_view shellLocalHost = "kavora.localhost";
// The origin of the pages in the Linux webview: scheme, "://", host; no path, no trailing slash.
inline constexpr std::string_view shellPageOrigin = "kavora://localhost";
// The same origin as pages see it on Windows: "http://" + shellLocalHost.
inline constexpr std::string_view shellPageHttpOrigin = "http://kavora.localhost";

}  // namespace kavora::pages
