#pragma once
// What the basic URL parser produces: the serialisation and where its components sit in it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace kavora::url::detail {

struct UrlRecord {
    static constexpr std::uint32_t npos = UINT32_MAX;
    // scheme ":" ["//" username [":" password] ["@"]] host [":" port] ["/."] path ["?" query] ["#" fragment]
    std::string href;
    std::uint32_t schemeEnd = 0, usernameEnd = 0, hostStart = 0, hostEnd = 0, pathStart = 0;
    std::uint32_t queryStart = npos, fragmentStart = npos;  // the "?" and the "#"
    bool hasHost = false;
    bool special = false;
    bool opaquePath = false;
    std::optional<std::uint16_t> port;  // none for the scheme's default port
};

// The basic URL parser (without state override) over UTF-8 input.
std::expected<UrlRecord, UrlError> parseRecord(std::string_view input, const Url* base);

// The scheme's default port, if it is a special scheme that has one.
std::optional<std::uint16_t> defaultPort(std::string_view scheme);
bool isSpecialScheme(std::string_view scheme);

}  // namespace kavora::url::detail
