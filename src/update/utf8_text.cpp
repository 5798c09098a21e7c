#include "update/utf8_text.hpp"

#include <cstdint>

namespace kavora::update {
namespace {

// The length of the well-formed sequence at `bytes[at]`, or 0 with `maximalPart` set to the length of the
// longest prefix that could have begun a well-formed sequence (at least 1).
std::size_t sequenceLength(std::string_view bytes, std::size_t at, std::size_t& maximalPart) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    maximalPart = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // no overlong forms
        else if (lead == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const std::uint8_t next = byte(at + i);
        const bool inRange = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        if (!inRange) return 0;
        maximalPart = i + 1;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t maximalPart = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at, maximalPart);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string toUtf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t maximalPart = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at, maximalPart);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            at += maximalPart;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

}  // namespace kavora::update
