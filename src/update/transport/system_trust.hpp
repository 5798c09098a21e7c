#pragma once
// The trust anchors the updater uses when no test names its own: the same ones the webview's TLS trusts on this
// system, so that a server the page may load is one the update may come from, and no other.

#include <optional>
#include <string>

namespace kavora::update {

// The CA bundle to hand to the HTTP client in place of its built-in trust store, or none where the client's TLS
// already reads the same store as the webview (Windows: Schannel and the webview both ask the Windows
// certificate store). On Linux it is the file GnuTLS reads as the system's trust (the webview's network process
// verifies with GnuTLS); nothing else, such as a CA folder beside it or an environment variable, is added.
std::optional<std::string> systemTrustBundle();

}  // namespace kavora::update
