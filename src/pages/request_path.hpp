#pragma once
// From a request URL on the local origin to the key of the page store. The result is always a table key, never
// a file system path: a ".." segment stays a segment named "..", so no request can name anything outside the
// table.

#include <string>
#include <string_view>

namespace kavora::pages {

// The path of a request: the URL cut at its first "?" or "#", without the origin in front (when it is there),
// without one trailing "/", percent-decoded (byte sequences that are not UTF-8 become U+FFFD), without one
// leading "/"; an empty path becomes "index.html". Always valid UTF-8.
std::string requestPath(std::string_view requestUrl, std::string_view origin);

// The store key for a path: "/" followed by the path's segments joined by "/". Both "/" and "\" separate
// segments; empty and "." segments are dropped; ".." is kept as it is. A path with no segments gives "/".
std::string pageKey(std::string_view path);

// Percent-decodes `text` ("%" with two hex digits is one byte; any other "%" stays as it is), then replaces
// every maximal invalid UTF-8 subsequence by U+FFFD as the WHATWG Encoding Standard's UTF-8 decoder does.
std::string percentDecodeUtf8(std::string_view text);

}  // namespace kavora::pages
