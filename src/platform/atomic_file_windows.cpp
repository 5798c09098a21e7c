/*
 * Replaces a file by writing a new one under a temporary name and moving it over the target. The
 * order is fixed: create, write, flush, close, move. The target is not touched before the move, so
 * an earlier failure leaves its content alone.
 */
#include "platform/atomic_file.hpp"

#include <windows.h>

#include <string>

#include "platform/system_error.hpp"
#include "platform/temporary_file.hpp"
#include "platform/text_windows.hpp"
#include "support/windows.hpp"

namespace kavora::platform {
namespace {

std::unexpected<std::string> failure(const char* what, const std::filesystem::path& path, DWORD error) {
    return std::unexpected(std::string("could not ") + what + " " + toUtf8(path.native()) + ": " +
                           systemErrorText(static_cast<int>(error)));
}

bool writeAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        // WriteFile takes a 32-bit length, so larger content goes in pieces of at most 0x40000000
        // bytes: 2.5 GiB takes pieces of 1, 1 and 0.5 GiB if each is written whole.
        const DWORD chunk = content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr)) return false;
        content.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                                                     FileAccess) {
    support::FileHandle descriptor;
    std::filesystem::path temporaryPath;
    for (int attempt = 0; !descriptor; ++attempt) {
        temporaryPath = temporaryName(file, GetCurrentProcessId());
        // CREATE_NEW fails on a name already taken instead of overwriting that file; the loop then
        // tries again, up to 101 times in all.
        descriptor.reset(
            CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Read at once, before another system call can change it.
        const DWORD error = GetLastError();
        if (!descriptor && (error != ERROR_FILE_EXISTS || attempt == 100))
            return failure("create", temporaryPath, error);
    }
    const HANDLE handle = descriptor.get();
    TemporaryFile temporary(temporaryPath);

    if (!writeAll(handle, content)) return failure("write", temporary.path(), GetLastError());
    if (!FlushFileBuffers(handle)) return failure("flush", temporary.path(), GetLastError());
    // The handle was opened without sharing, so the move would fail while it is still open.
    if (!descriptor.close()) return failure("write", temporary.path(), GetLastError());
    // The rename replaces the old file in one step; write-through returns only once it is on the disk.
    if (!MoveFileExW(temporary.path().c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failure("replace", file, GetLastError());
    temporary.release();
    return {};
}

}  // namespace kavora::platform
