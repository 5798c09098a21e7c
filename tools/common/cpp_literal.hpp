#pragma once
// For the build-time generators: text as a C++ string literal.

#include <cstdio>
#include <string>
#include <string_view>

namespace kavora::build_tools {

// A C++ string literal of `text`; octal escapes are never ambiguous with the characters that follow them, and
// "?" is escaped so that no trigraph can form.
inline std::string cppLiteral(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte >= 0x20 && byte < 0x7F && ch != '?') {
            out += ch;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

}  // namespace kavora::build_tools
