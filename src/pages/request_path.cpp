/*
 * Reduces a request URL to a decoded path, and a path to the store's key form. The URL is cut
 * before it is decoded, so an escaped "?" stays in the path, while pageKey splits decoded text, so
 * "%2F" inside a path separates segments.
 */
#include "pages/request_path.hpp"

#include <algorithm>

#include "encoding/utf8.hpp"

namespace kavora::pages {

std::string percentDecodeUtf8(std::string_view text) {
    return encoding::toUtf8Lossy(encoding::percentDecode(text));
}

std::string requestPath(std::string_view requestUrl, std::string_view origin) {
    std::string_view path = requestUrl.substr(0, requestUrl.find_first_of("?#"));
    if (path.starts_with(origin)) path.remove_prefix(origin.size());
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percentDecodeUtf8(path);
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    if (decoded.empty()) decoded = "index.html";
    return decoded;
}

std::string pageKey(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 1);
    std::size_t start = 0;
    // A path ending in a separator takes one last pass with an empty segment; "a//./b\c" becomes
    // "/a/b/c".
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

}  // namespace kavora::pages
