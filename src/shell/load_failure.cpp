/*
 * Builds the address of the offline page, carrying the reason and the optional details as query
 * parameters. The failed address is percent-encoded byte by byte, so that its own separators
 * cannot be taken for the page's.
 */
#include "shell/load_failure.hpp"

namespace kavora::shell {
namespace {

// encodeURIComponent's set: everything but the unreserved characters and !'()*
std::string encodeComponent(std::string_view text) {
    static constexpr std::string_view keep = "-_.!~*'()";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte above 0x7F could turn negative and
        // index outside the hex table.
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        if (alnum || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            // High half first: a space (0x20) becomes %20, and a two-byte UTF-8 character such as
            // C3 A9 becomes %C3%A9.
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string_view loadFailureName(LoadFailure failure) {
    switch (failure) {
        case LoadFailure::Refused:
            return "refused";
        case LoadFailure::TimedOut:
            return "timeout";
        case LoadFailure::Insecure:
            return "tls";
        case LoadFailure::ServerError:
            return "server";
        case LoadFailure::NoNetwork:
            return "offline";
        case LoadFailure::Broken:
            return "broken";
    }
    return "broken";
}

std::string offlinePageAddress(std::string_view localOrigin, LoadFailure failure, std::string_view address,
                               std::optional<int> status, std::optional<int> retryAfterSeconds) {
    std::string page = std::string(localOrigin).append("/index.html?reason=").append(loadFailureName(failure));
    if (status) page.append("&status=").append(std::to_string(*status));
    if (retryAfterSeconds) page.append("&retry=").append(std::to_string(*retryAfterSeconds));
    // An empty address, or one with another scheme, adds no return parameter. Encoding turns
    // "a?b=1&c" into "a%3Fb%3D1%26c", which stays one value.
    if (address.starts_with("https://") || address.starts_with("http://"))
        page.append("&return=").append(encodeComponent(address));
    return page;
}

}  // namespace kavora::shell
