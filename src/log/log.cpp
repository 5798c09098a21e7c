#include "log/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/line_output.hpp"

namespace kavora {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629), or 0 when there is none.
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

void appendEscaped(std::string& out, std::string_view bytes) {
    constexpr char hex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append("\\x").push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
}

}  // namespace

std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto lead = static_cast<unsigned char>(text.front());
        std::size_t length = 1;
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F)
                appendEscaped(out, text.substr(0, 1));
            else
                out.push_back(text.front());
        } else if ((length = utf8SequenceLength(text)) == 0) {
            length = 1;
            appendEscaped(out, text.substr(0, 1));
        } else if (lead == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {
            appendEscaped(out, text.substr(0, 2));  // a C1 control: 0x9B alone starts a terminal command
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

void logLine(std::string_view message) {
    std::string line = "[kavora] " + escapeControlCharacters(message);
    line.push_back('\n');
    // One fwrite takes the stream's lock once, so the line is written whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    writeLogLineToDebugger(line);
}

namespace {

bool detailAsked() {
    const char* asked = std::getenv(logDetailVariable);
    return asked != nullptr && *asked != '\0' && std::string_view(asked) != "0";
}

}  // namespace

void logDetail(std::string_view detail) {
    if (!detail.empty() && detailAsked()) logLine("  because: " + std::string(detail));
}

void logQuietOutcome(std::string_view outcome) {
    if (detailAsked()) logLine("  " + std::string(outcome));
}

}  // namespace kavora
