#pragma once
// UTF-8 checks and percent-decoding for texts that come from outside: URLs, request paths, signature files,
// process arguments, the environment.

#include <string>
#include <string_view>

namespace kavora::encoding {

// Whether `bytes` is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// `bytes` as UTF-8 text, each maximal ill-formed subsequence replaced by U+FFFD (the Unicode "substitution of
// maximal subparts" practice).
// This is also what the WHATWG Encoding Standard's UTF-8 decoder produces.
std::string toUtf8Lossy(std::string_view bytes);

// Replaces each "%XX" (two hex digits) with its byte; any other "%" stays as it is (URL Standard).
std::string percentDecode(std::string_view text);

}  // namespace kavora::encoding
