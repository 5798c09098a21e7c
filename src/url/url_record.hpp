#pragma once
// The URL record that the basic URL parser fills in, before it is serialised into a Url.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace kavora::url::detail {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised
    std::optional<std::uint16_t> port;
    // A list of segments kept in its serialised form: "/" before each segment, so the empty list is "",
    // [""] is "/" and ["a", ""] is "/a/". An opaque path is kept as it is.
    std::string path;
    bool opaquePath = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// The basic URL parser (without state override) over UTF-8 input.
std::expected<UrlRecord, UrlError> parseRecord(std::string_view input, const Url* base);

// The scheme's default port, if it is a special scheme that has one.
std::optional<std::uint16_t> defaultPort(std::string_view scheme);
bool isSpecialScheme(std::string_view scheme);

}  // namespace kavora::url::detail
