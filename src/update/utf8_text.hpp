#pragma once
// UTF-8 checks for texts that come from outside: signature files, process arguments, the environment.

#include <string>
#include <string_view>

namespace kavora::update {

// Whether `bytes` is well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// `bytes` as UTF-8 text, each maximal ill-formed subsequence replaced by U+FFFD (the Unicode "substitution of
// maximal subparts" practice).
std::string toUtf8Lossy(std::string_view bytes);

}  // namespace kavora::update
