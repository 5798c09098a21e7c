#pragma once
// What a window shows when the load of its top-level document fails for want of an answer: the shell's offline
// page, which says why in plain words, retries, and returns to the address once it answers. The same on every
// system; a backend sorts its webview's errors into these kinds.

#include <optional>
#include <string>
#include <string_view>

namespace kavora::shell {

enum class LoadFailure {
    Refused,      // the host refused the connection (nothing listens: the service is down or restarting)
    TimedOut,     // no answer in time
    Insecure,     // the secure connection could not be set up or verified (TLS)
    ServerError,  // the server answered the document with a 5xx status
    NoNetwork,    // the name did not resolve, or no route: this machine's connection
    Broken,       // the connection broke off
};

// The address of the offline page on `localOrigin` for a failed load of `address`:
// "<origin>/index.html?reason=<kind>[&status=<n>][&retry=<seconds>][&return=<address, percent-encoded>]". The
// return address is kept only when it is an http or https URL; `retryAfterSeconds` (a server's Retry-After) is
// when the page should try again.
std::string offlinePageAddress(std::string_view localOrigin, LoadFailure failure, std::string_view address,
                               std::optional<int> status = std::nullopt,
                               std::optional<int> retryAfterSeconds = std::nullopt);

// The word of a kind in the offline page's address ("refused", "timeout", "tls", "server", "offline", "broken").
std::string_view loadFailureName(LoadFailure failure);

}  // namespace kavora::shell
