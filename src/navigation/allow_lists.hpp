#pragma once
// Where the main window may go. Hosts are compared byte for byte with the host that the URL parser
// serialises (lower-case, ASCII, trailing dot kept, no port).

#include <array>
#include <string>
#include <string_view>

#include "pages/local_origin.hpp"

namespace kavora::navigation {

using pages::shellLocalHost;
using pages::shellPageScheme;
// The window shell's name for local files; no protocol is registered for it.
inline constexpr std::string_view shellFileScheme = "kavora-file";

// Allowed whatever the host. Blob URLs are judged by the origin inside them (AllowList::allows); data URLs,
// whose origin is opaque, are refused.
inline constexpr std::array<std::string_view, 4> inWindowSchemes = {"javascript", "about", shellPageScheme,
                                                                    shellFileScheme};
// Allowed for http and https, exact match.
inline constexpr std::array<std::string_view, 2> localHosts = {"localhost", shellLocalHost};
inline constexpr std::array<std::string_view, 6> signInHosts = {
    "accounts.google.com",        // Google Accounts sign-in
    "accounts.youtube.com",       // the YouTube accounts host that Google sign-in passes through
    "oauth2.googleapis.com",      // Google OAuth 2.0 tokens
    "login.microsoftonline.com",  // Microsoft identity platform (work and school accounts)
    "login.microsoft.com",        // Microsoft login
    "login.live.com",             // Microsoft account (personal accounts)
};
// Allowed for http and https when the host ends with one of them (so every subdomain, never the bare domain).
inline constexpr std::array<std::string_view, 2> signInHostSuffixes = {".supabase.co", ".supabase.in"};
// Refused targets with these schemes go to the system's default handler.
inline constexpr std::array<std::string_view, 4> externalSchemes = {"http", "https", "mailto", "tel"};

// The service's own hosts: serviceHost and "www." + serviceHost, from the built-in configuration.
const std::array<std::string, 2>& serviceHosts();

}  // namespace kavora::navigation
