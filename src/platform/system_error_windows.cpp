#include "platform/system_error.hpp"

#include <windows.h>

#include "platform/text_windows.hpp"
#include "support/windows.hpp"

namespace kavora::platform {

std::string systemErrorText(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const support::LocalPtr<wchar_t> owned(buffer);
    std::wstring_view message(buffer, buffer ? length : 0);
    // System messages end with a full stop and a line break; the line break would split the log line.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.remove_suffix(1);
    std::string text = message.empty() ? "unknown error" : toUtf8(message);
    return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace kavora::platform
