/*
 * Opens the file first and puts every question to the open handle, so type, size and bytes belong
 * to one file even if the name is replaced meanwhile. The size check refuses early, and the read
 * loop counts again.
 */
#include "platform/regular_file.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/system_error.hpp"
#include "support/windows.hpp"

namespace kavora::platform {

std::expected<std::string, std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open; a pipe or a device does, and is told apart below.
    const support::FileHandle opened(CreateFileW(file.c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened) return std::unexpected(systemErrorText(static_cast<int>(GetLastError())));
    const HANDLE handle = opened.get();
    if (GetFileType(handle) != FILE_TYPE_DISK) return std::unexpected(std::string("not a regular file"));
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return std::unexpected(systemErrorText(static_cast<int>(GetLastError())));
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return std::unexpected(tooLarge);
    // The extra byte reveals a file that grows after the size check: with a limit of 10 the buffer
    // takes 11, and `filled` at 11 is refused.
    std::string content(maxBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        // ReadFile takes a 32-bit count, so the remainder is cut to at most 1 MiB before the cast.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 20));
        DWORD got = 0;
        if (!ReadFile(handle, content.data() + filled, want, &got, nullptr))
            return std::unexpected(systemErrorText(static_cast<int>(GetLastError())));
        if (got == 0) break;
        filled += got;
    }
    if (filled > maxBytes) return std::unexpected(tooLarge);
    content.resize(filled);
    return content;
}

}  // namespace kavora::platform
