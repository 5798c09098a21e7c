/*
 * Both conversions call the system twice, first without a buffer to learn the length, then to fill
 * a string of exactly that size.
 */
#include "platform/text_windows.hpp"

#include <windows.h>

namespace kavora::platform {

// Without MB_ERR_INVALID_CHARS and WC_ERR_INVALID_CHARS both conversions replace what is ill-formed by U+FFFD
// instead of failing.

std::wstring toUtf16(std::string_view utf8) {
    // The system call fails for a length of 0, so empty text is answered here.
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), units);
    return out;
}

std::string toUtf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = static_cast<int>(utf16.size());
    // The explicit length means no terminating zero is needed or counted.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace kavora::platform
