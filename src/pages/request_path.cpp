#include "pages/request_path.hpp"

#include <algorithm>
#include <cstdint>

namespace kavora::pages {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The UTF-8 decoder of the WHATWG Encoding Standard, keeping valid sequences as they are.
std::string replaceInvalidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t needed = 0, seen = 0, start = 0;
    std::uint8_t lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (needed == 0) {
            start = i;
            if (b <= 0x7F) {
                out += static_cast<char>(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
                needed = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
                needed = 3;
            } else {
                out += replacementCharacter;
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The sequence so far is one maximal invalid subpart; this byte starts afresh.
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += replacementCharacter;
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        if (++seen == needed) {
            out += bytes.substr(start, needed + 1);
            needed = seen = 0;
        }
    }
    if (needed != 0) out += replacementCharacter;
    return out;
}

}  // namespace

std::string percentDecodeUtf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return replaceInvalidUtf8(bytes);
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
