#include "platform/executable_path.hpp"

#include <windows.h>

#include "platform/system_error.hpp"

namespace kavora::platform {

std::expected<std::filesystem::path, std::string> executablePath() {
    // Long paths can exceed MAX_PATH; GetModuleFileNameW fills the buffer and truncates when it is too small.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::unexpected(systemErrorText(static_cast<int>(GetLastError())));
        if (length < buffer.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return std::unexpected(systemErrorText(ERROR_INSUFFICIENT_BUFFER));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace kavora::platform
