#pragma once
// The Content-Type of an embedded page.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavora::pages {

// The media type for the content `body` stored under `key`: a key ending in ".svg" is typed by its extension
// alone; otherwise a known file signature at the start of `body` decides; without one (text has none) the
// key's extension does, and "application/octet-stream" when the extension is unknown too.
std::string_view contentTypeFor(std::string_view key, std::span<const std::uint8_t> body);

}  // namespace kavora::pages
