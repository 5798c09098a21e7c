/*
 * Decodes percent-escapes and checks or repairs UTF-8, working on plain bytes. sequenceLength
 * judges the front of a view, and both UTF-8 functions step through their input by the size of its
 * result. The validity check stops at the first negative result, while the repair writes one
 * U+FFFD for it and carries on.
 */
#include "url/percent_encode.hpp"

namespace kavora::url::detail {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or the number of bytes that the
// Encoding Standard's decoder consumes before it reports an error there, negated (always at least 1).
int sequenceLength(std::string_view text) {
    // Where char is signed, bytes from 0x80 up would compare as negative without this cast. `text`
    // must not be empty, as the lead byte is read unchecked.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    int needed = 0;
    // Only the second byte has narrowed bounds, which rule out overlong forms, surrogates and
    // values that are too large; the loop then restores the full range.
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;  // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
        return -1;
    }
    for (int seen = 1; seen <= needed; ++seen) {
        const auto i = static_cast<std::size_t>(seen);
        // For E2 82 41 the third byte fails and the result is -2, so 41 is read again as a
        // character of its own.
        if (i >= text.size() || at(i) < lower || at(i) > upper) return -seen;
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape is copied as it stands, so "%4" stays "%4".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Decoded output is not scanned again: "%2541" gives "%41".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = sequenceLength(text.substr(i));
        if (length < 0) return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const int length = sequenceLength(text.substr(i));
        if (length > 0) {
            out.append(text.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

}  // namespace kavora::url::detail
