#pragma once
// The URL Standard's host parser, returning the serialised host.

#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace kavora::url::detail {

// Parses the host text of a URL (never empty): "[...]" as IPv6; for a non-special URL (`isOpaque`) an opaque
// host, percent-encoded; otherwise a domain, percent-decoded, converted to ASCII and read as IPv4 when its last
// label is a number. Returns the host as it is serialised (IPv6 with its brackets).
std::expected<std::string, UrlError> parseHost(std::string_view input, bool isOpaque);

}  // namespace kavora::url::detail
