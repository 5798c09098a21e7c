#include "platform/atomic_file.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <utility>

#include "platform/system_error.hpp"
#include "platform/text_windows.hpp"

namespace kavora::platform {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE handle_;
};

// Removes the temporary file unless the rename has consumed it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

std::unexpected<std::string> failure(const char* what, const std::filesystem::path& path, DWORD error) {
    return std::unexpected(std::string("could not ") + what + " " + toUtf8(path.native()) + ": " +
                           systemErrorText(static_cast<int>(error)));
}

bool writeAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk = content.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(content.size());
        DWORD written = 0;
        if (!WriteFile(file, content.data(), chunk, &written, nullptr)) return false;
        content.remove_prefix(written);
    }
    return true;
}

// A name no other writer uses: the process id, a per-process counter and the clock. Creation is exclusive
// all the same, so a clash only costs another try.
std::filesystem::path temporaryName(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::wstring name(L".");
    name.append(file.filename().native()).append(L".tmp-").append(std::to_wstring(GetCurrentProcessId()));
    name.append(L"-").append(std::to_wstring(counter.fetch_add(1))).append(L"-").append(std::to_wstring(now % 1000000));
    return file.parent_path() / name;
}

}  // namespace

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                                                     FileAccess) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::filesystem::path temporaryPath;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporaryPath = temporaryName(file);
        handle = CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (handle == INVALID_HANDLE_VALUE && (error != ERROR_FILE_EXISTS || attempt == 100))
            return failure("create", temporaryPath, error);
    }
    FileHandle descriptor(handle);
    TemporaryFile temporary(temporaryPath);

    if (!writeAll(handle, content)) return failure("write", temporary.path(), GetLastError());
    if (!FlushFileBuffers(handle)) return failure("flush", temporary.path(), GetLastError());
    if (!descriptor.close()) return failure("write", temporary.path(), GetLastError());
    // The rename replaces the old file in one step; write-through returns only once it is on the disk.
    if (!MoveFileExW(temporary.path().c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failure("replace", file, GetLastError());
    temporary.release();
    return {};
}

}  // namespace kavora::platform
