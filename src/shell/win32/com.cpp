/*
 * Pairs Windows result codes with readable text for the host's errors, and copies strings for COM
 * callers to free.
 */
#include "shell/win32/com.hpp"

#include <cstdio>
#include <cstring>

#include "platform/system_error.hpp"

namespace kavora::shell::win32 {

std::string hresultText(HRESULT result) {
    // The system's message, with the code in hexadecimal as the system's documentation lists HRESULTs.
    std::string text = platform::systemErrorText(static_cast<int>(result));
    // Drops the suffix that systemErrorText put on, so that the code is not given twice.
    text.erase(text.rfind(" (os error "));
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    return text + " (os error " + code + ")";
}

NativeCause hresultCause(HRESULT result) {
    return {result, hresultText(result)};
}

NativeCause systemCause(std::int64_t code) {
    return {code, platform::systemErrorText(static_cast<int>(code))};
}

LPWSTR coTaskCopy(std::wstring_view text) {
    // The view need not be terminated, so one unit is added: L"abc" takes 4 units, 8 bytes.
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    return copy;
}

}  // namespace kavora::shell::win32
