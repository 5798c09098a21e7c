#pragma once
// IPv4 and IPv6 host parsing and serialisation as the URL Standard defines them.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace kavora::url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether a domain's last label (ignoring one trailing empty label) is a number in the IPv4 number syntax,
// which makes the whole host an IPv4 address (or a failure).
bool endsInANumber(std::string_view domain);

// One to four parts separated by ".", each decimal, octal ("0" prefix) or hexadecimal ("0x" prefix); the last
// part fills the remaining bytes ("127.1", "0x7f000001").
std::expected<std::uint32_t, UrlError> parseIpv4(std::string_view input);
void appendIpv4(std::string& out, std::uint32_t address);

// The text between the brackets: hexadecimal pieces, "::" compression, an embedded dotted IPv4 tail.
std::expected<Ipv6Address, UrlError> parseIpv6(std::string_view input);
// The canonical form without brackets: lower-case hex, the first longest run of two or more zero pieces as "::".
void appendIpv6(std::string& out, const Ipv6Address& address);

}  // namespace kavora::url::detail
