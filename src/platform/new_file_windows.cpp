/*
 * Creates the file exclusively, writes it in chunks, closes it, and deletes it again if writing or
 * closing failed.
 */
#include "platform/new_file.hpp"

#include <windows.h>

#include <algorithm>

#include "support/windows.hpp"

namespace kavora::platform {

std::expected<void, NewFileFailure> writeNewFile(const std::filesystem::path& file,
                                                 std::span<const std::uint8_t> bytes) {
    // CREATE_NEW: anything in the file's place is an error.
    support::FileHandle handle(
        CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return std::unexpected(
            NewFileFailure{false, std::error_code(static_cast<int>(GetLastError()), std::system_category())});
    DWORD error = ERROR_SUCCESS;
    for (std::size_t written = 0; written < bytes.size() && error == ERROR_SUCCESS;) {
        // WriteFile takes a 32-bit length, so each call is capped at 1 GiB; a 2.5 GiB span needs
        // at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1U << 30));
        DWORD n = 0;
        if (!WriteFile(handle.get(), bytes.data() + written, chunk, &n, nullptr))
            error = GetLastError();
        else if (n == 0)
            error = ERROR_WRITE_FAULT;
        else
            written += n;
    }
    // The handle was opened without sharing, so it must be closed before DeleteFileW can remove
    // the file. The error is already stored by then, so the deletion cannot overwrite it.
    if (!handle.close() && error == ERROR_SUCCESS) error = GetLastError();
    if (error == ERROR_SUCCESS) return {};
    DeleteFileW(file.c_str());
    return std::unexpected(NewFileFailure{true, std::error_code(static_cast<int>(error), std::system_category())});
}

}  // namespace kavora::platform
