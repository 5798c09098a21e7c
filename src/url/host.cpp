#include "url/host.hpp"

#include <algorithm>

#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encode.hpp"

namespace kavora::url::detail {
namespace {

bool isForbiddenHostCodePoint(char c) {
    switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool isForbiddenDomainCodePoint(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isForbiddenHostCodePoint(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::expected<std::string, UrlError> domainToAscii(std::string_view domain) {
    const bool ascii = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string result;
    if (ascii) {
        // The URL Standard reads an ASCII domain as it is, lower-cased, without UTS #46 processing: browsers
        // do not check the punycode of "xn--" labels there.
        result.resize(domain.size());
        std::ranges::transform(domain, result.begin(), asciiLower);
    } else {
        auto converted = domainToAsciiUts46(domain);
        if (!converted) return converted;
        result = std::move(*converted);
    }
    if (result.empty()) return std::unexpected(UrlError{"empty host"});
    if (std::ranges::any_of(result, isForbiddenDomainCodePoint))
        return std::unexpected(UrlError{"forbidden code point in host"});
    return result;
}

std::expected<std::string, UrlError> parseOpaqueHost(std::string_view input) {
    if (std::ranges::any_of(input, isForbiddenHostCodePoint))
        return std::unexpected(UrlError{"forbidden code point in host"});
    std::string out;
    out.reserve(input.size());
    appendEncoded(out, input, kC0Control);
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
    auto domain = input.find('%') == std::string_view::npos ? domainToAscii(input)
                                                             : domainToAscii(percentDecode(input));
    if (!domain) return domain;
    if (!endsInANumber(*domain)) return domain;
    const auto ipv4 = parseIpv4(*domain);
    if (!ipv4) return std::unexpected(ipv4.error());
    std::string out;
    appendIpv4(out, *ipv4);
    return out;
}

}  // namespace kavora::url::detail
