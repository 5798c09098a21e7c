#pragma once
// Domain to ASCII: UTS #46 processing through ICU with the options the URL Standard fixes.

#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace kavora::url::detail {

// UTS #46 ToASCII of a UTF-8 domain (ill-formed UTF-8 fails): non-transitional processing, CheckBidi and
// CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off. The result may still hold
// characters that are not allowed in a host; the caller checks those.
std::expected<std::string, UrlError> domainToAsciiUts46(std::string_view domain);

}  // namespace kavora::url::detail
