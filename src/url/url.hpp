#pragma once
// A URL parser following the WHATWG URL Standard (https://url.spec.whatwg.org/), the rules browsers use.
// Url is an immutable value: parse once, read its parts, copy it freely.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kavora::url {

struct UrlError {
    std::string description;  // short, human-readable: what in the input failed, e.g. "invalid port number"
};

class Url;

// Parses `input` (UTF-8), resolving it against `base` when given. Fails when the input is not a valid URL
// (a relative reference without a base, a bad host, a bad port, ...), with a description of the failure.
std::expected<Url, UrlError> parse(std::string_view input, const Url* base = nullptr);

class Url {
public:
    // The serialisation ("href"); parsing it again gives an equal Url.
    const std::string& href() const;

    // The values of the URL Standard's API (the URL interface's getters).
    std::string_view protocol() const;  // scheme followed by ":" ("https:")
    std::string_view scheme() const;    // without the ":" ("https")
    std::string_view username() const;
    std::string_view password() const;
    std::string_view host() const;      // the serialised host and, when there is one, ":" and the port
    std::string_view hostname() const;  // the serialised host alone; empty when the URL has no host
    std::string_view port() const;      // "" for none or the scheme's default port
    std::string_view pathname() const;
    std::string_view search() const;    // "" or "?" + query
    std::string_view hash() const;      // "" or "#" + fragment
    std::string origin() const;         // "null" for an opaque origin

    bool hasHost() const;                 // host is not null (it may be empty, as in "file:///x")
    std::optional<std::uint16_t> portNumber() const;
    bool hasOpaquePath() const;
    bool isSpecial() const;

    friend bool operator==(const Url&, const Url&) = default;

private:
    friend std::expected<Url, UrlError> parse(std::string_view, const Url*);
    // Representation left to the implementation: the serialisation plus offsets of its components.
    std::string href_;
    std::uint32_t schemeEnd_ = 0, usernameEnd_ = 0, hostStart_ = 0, hostEnd_ = 0, portStart_ = 0, pathStart_ = 0,
                  queryStart_ = 0, fragmentStart_ = 0;
    std::uint32_t flags_ = 0;
};

}  // namespace kavora::url
