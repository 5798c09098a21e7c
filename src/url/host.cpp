#include "url/host.hpp"
#include "encoding/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encode.hpp"

namespace kavora::url::detail {
namespace {

enum : std::uint8_t { forbiddenInHost = 1, forbiddenInDomain = 2 };

// For each byte, whether it is a forbidden host code point, a forbidden domain code point, or both.
constexpr std::array<std::uint8_t, 256> forbiddenTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
        table[static_cast<unsigned char>(c)] = forbiddenInHost | forbiddenInDomain;
    for (unsigned b = 0; b < 0x20; ++b) table[b] |= forbiddenInDomain;
    table['%'] |= forbiddenInDomain;
    table[0x7F] |= forbiddenInDomain;
    return table;
}();

bool isForbidden(char c, std::uint8_t kind) {
    return (forbiddenTable[static_cast<unsigned char>(c)] & kind) != 0;
}

std::expected<std::string, UrlError> domainToAscii(std::string_view domain) {
    // The URL Standard reads an ASCII domain as it is, lower-cased, without UTS #46 processing: browsers do not
    // check the punycode of "xn--" labels there.
    std::string result(domain.size(), '\0');
    bool forbidden = false;
    std::size_t i = 0;
    for (; i < domain.size(); ++i) {
        const char c = domain[i];
        if (static_cast<unsigned char>(c) >= 0x80) break;
        forbidden = forbidden || isForbidden(c, forbiddenInDomain);
        result[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (i < domain.size()) {
        auto converted = domainToAsciiUts46(domain);
        if (!converted) return converted;
        result = std::move(*converted);
        forbidden = std::ranges::any_of(result, [](char c) { return isForbidden(c, forbiddenInDomain); });
    }
    if (result.empty()) return std::unexpected(UrlError{"empty host"});
    if (forbidden) return std::unexpected(UrlError{"forbidden code point in host"});
    return result;
}

std::expected<std::string, UrlError> parseOpaqueHost(std::string_view input) {
    if (std::ranges::any_of(input, [](char c) { return isForbidden(c, forbiddenInHost); }))
        return std::unexpected(UrlError{"forbidden code point in host"});
    std::string out;
    out.reserve(input.size());
    appendEncoded(out, input, c0ControlSet);
    return out;
}

}  // namespace

std::expected<std::string, UrlError> parseHost(std::string_view input, bool isOpaque) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2) return std::unexpected(UrlError{"invalid IPv6 address"});
        const auto address = parseIpv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        std::string out = "[";
        appendIpv6(out, *address);
        out += ']';
        return out;
    }
    if (isOpaque) return parseOpaqueHost(input);
    // Decoding comes first so that "%2F" is caught as '/'. It happens once: "%2541" becomes "%41",
    // whose '%' is forbidden.
    auto domain = input.find('%') == std::string_view::npos ? domainToAscii(input)
                                                            : domainToAscii(encoding::percentDecode(input));
    if (!domain) return domain;
    // From here on the host must be a valid IPv4 address; a failure is an error and does not fall
    // back to the domain.
    if (!endsInANumber(*domain)) return domain;
    const auto ipv4 = parseIpv4(*domain);
    if (!ipv4) return std::unexpected(ipv4.error());
    std::string out;
    appendIpv4(out, *ipv4);
    return out;
}

}  // namespace kavora::url::detail
