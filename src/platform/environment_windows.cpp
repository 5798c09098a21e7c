/*
 * Asks Windows for the value's size, fetches it into a buffer of that size and converts the UTF-16
 * text to UTF-8.
 */
#include "platform/environment.hpp"

#include <windows.h>

#include <vector>

namespace kavora::platform {

std::optional<std::string> environmentVariable(const char* name) {
    std::wstring wideName;
    // Going through unsigned char keeps a byte above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (const char* c = name; *c; ++c) wideName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (length == 0) return std::nullopt;  // unset
    // The first length counts the terminating null, the second does not: "abc" gives 4, then 3.
    std::vector<wchar_t> value(length);
    const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
    if (written >= length) return std::nullopt;  // changed in between
    if (written == 0) return std::string();
    // Unpaired surrogates are not text: the conversion fails on them.
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(written),
                                          nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(written), out.data(), bytes,
                        nullptr, nullptr);
    return out;
}

}  // namespace kavora::platform
