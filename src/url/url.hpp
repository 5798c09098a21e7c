#pragma once
// A URL parser following the WHATWG URL Standard (https://url.spec.whatwg.org/), the rules browsers use.
// Url is an immutable value: parse once, read its parts, copy it freely.

#include <cstdint>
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
// Byte sequences that are not UTF-8 are read as U+FFFD, as a browser decoding the same bytes would.
std::expected<Url, UrlError> parse(std::string_view input, const Url* base = nullptr);

class Url {
public:
    // The serialisation ("href"); parsing it again gives an equal Url.
    const std::string& href() const { return href_; }

    // The values of the URL Standard's API (the URL interface's getters).
    std::string_view protocol() const;  // scheme followed by ":" ("https:")
    std::string_view scheme() const;    // without the ":" ("https"), lower case
    std::string_view username() const;  // percent-encoded
    std::string_view password() const;  // percent-encoded
    std::string_view host() const;      // the serialised host and, when there is one, ":" and the port
    // The serialised host alone: a lower-case ASCII domain (international names in their "xn--" form, a
    // trailing dot kept), dotted-decimal IPv4, bracketed IPv6, or an opaque host; empty when there is none.
    std::string_view hostname() const;
    std::string_view port() const;  // "" for none or the scheme's default port
    std::string_view pathname() const;
    std::string_view search() const;  // "" or "?" + query
    std::string_view hash() const;    // "" or "#" + fragment
    std::string origin() const;       // "null" for an opaque origin

    bool hasHost() const;  // host is not null (it may be empty, as in "file:///x")
    std::optional<std::uint16_t> portNumber() const;
    bool hasOpaquePath() const;
    bool hasQuery() const;     // query is not null ("x:?" has an empty one, "x:" none)
    bool hasFragment() const;  // fragment is not null
    bool isSpecial() const;    // ftp, file, http, https, ws or wss

    friend bool operator==(const Url&, const Url&) = default;

private:
    friend std::expected<Url, UrlError> parse(std::string_view, const Url*);

    // The serialisation plus the offsets of its components in it:
    //   scheme ":" ["//" username [":" password] ["@"]] host [":" port] ["/."] path ["?" query] ["#" fragment]
    // Without a host, usernameEnd_, hostStart_ and hostEnd_ all sit just after the scheme's ":".
    static constexpr std::uint32_t npos = UINT32_MAX;
    std::string href_;
    std::uint32_t schemeEnd_ = 0;    // the ":" after the scheme
    std::uint32_t usernameEnd_ = 0;  // followed by ":" password "@", by "@", or by the host
    std::uint32_t hostStart_ = 0, hostEnd_ = 0;
    std::uint32_t pathStart_ = 0;
    std::uint32_t queryStart_ = npos;     // the "?", or npos without a query
    std::uint32_t fragmentStart_ = npos;  // the "#", or npos without a fragment
    std::uint32_t flags_ = 0;             // see url.cpp; the port number sits in the upper 16 bits
};

}  // namespace kavora::url
