#pragma once
// Standard base64 (RFC 4648 alphabet, canonical "=" padding required, no white space, no trailing bits).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kavora::encoding {

// Decodes `text`. On failure the error is one of these texts (byte values and offsets in decimal):
//   "Invalid symbol <byte>, offset <offset>."       a byte outside the alphabet, or "=" where no padding may be
//   "Invalid input length: <length>"                 a last group of a single symbol
//   "Invalid last symbol <byte>, offset <offset>."  the last symbol carries bits that no byte uses
//   "Invalid padding"                                 missing or extra "=" at the end
// A lone invalid byte at the very end (a line feed, say) is reported before anything else.
std::expected<std::vector<std::uint8_t>, std::string> decodeBase64(std::string_view text);

std::string encodeBase64(std::string_view bytes);

}  // namespace kavora::encoding
