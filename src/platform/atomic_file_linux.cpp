#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/system_error.hpp"

namespace kavora::platform {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now, so that a failing close (a delayed write error on some file systems) can be reported.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// Removes the temporary file unless the rename has consumed it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

std::unexpected<std::string> failure(const char* what, const std::filesystem::path& path, int error) {
    return std::unexpected(std::string("could not ") + what + " " + path.string() + ": " + systemErrorText(error));
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A name no other writer uses: the process id, a per-process counter and the clock. Creation is exclusive
// all the same, so a clash (or a planted file or link) only costs another try.
std::filesystem::path temporaryName(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // Built by appending: g++ 12 warns falsely (-Wrestrict) about "." + std::string at -O3.
    std::string name(".");
    name.append(file.filename().string()).append(".tmp-").append(std::to_string(::getpid()));
    name.append("-").append(std::to_string(counter.fetch_add(1))).append("-").append(std::to_string(now % 1000000));
    return file.parent_path() / name;
}

// The content goes to a file without a name (O_TMPFILE), which gets its temporary name only once it is complete
// and on the disk, just before the rename: a process killed while it writes (the slow part) leaves nothing
// behind. Nothing when the file system or the system cannot do this; the caller then writes a named file.
std::optional<std::expected<void, std::string>> writeThroughUnnamedFile(const std::filesystem::path& file,
                                                                         std::string_view content, FileAccess access) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    FileDescriptor descriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                                     access == FileAccess::OwnerOnly ? 0600 : 0666));
    if (descriptor.get() < 0) return std::nullopt;
    struct stat old {};
    if (access == FileAccess::Usual && ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(descriptor.get(), old.st_mode & 07777);
    if (!writeAll(descriptor.get(), content)) return failure("write", folder, errno);
    if (::fsync(descriptor.get()) != 0) return failure("flush", folder, errno);
    // Linking through /proc needs no privilege (AT_EMPTY_PATH does); without /proc the named way is taken.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor.get());
    std::filesystem::path temporaryPath;
    for (int attempt = 0;; ++attempt) {
        temporaryPath = temporaryName(file);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporaryPath.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) return std::nullopt;
        if (attempt == 100) return failure("create", temporaryPath, errno);
    }
    TemporaryFile temporary(temporaryPath);
    // Renamed at once, closed after: the name exists for as short a time as can be.
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) return failure("replace", file, errno);
    temporary.release();
    if (descriptor.close() != 0) return failure("write", file, errno);
    return std::expected<void, std::string>{};
}

// A writer killed between naming its file and the rename (two calls that cannot be one) leaves that name behind.
// The names left by writers that no longer run are removed; a running writer's file is left alone.
void removeLeftovers(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string prefix(".");  // appended: see temporaryName
    prefix.append(file.filename().string()).append(".tmp-");
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string writer = name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
        if (writer.empty() || writer.size() > 9 || writer.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(writer));
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink(entry->path().c_str());
    }
}

// Makes the rename durable. The new content is in place already, so a failure here is not one.
void syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
}

}  // namespace

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                                                     FileAccess access) {
    if (auto written = writeThroughUnnamedFile(file, content, access)) {
        if (*written) {
            syncFolderOf(file);
            removeLeftovers(file);
        }
        return *written;
    }
    int fd = -1;
    std::filesystem::path temporaryPath;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporaryPath = temporaryName(file);
        fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    access == FileAccess::OwnerOnly ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100)) return failure("create", temporaryPath, errno);
    }
    FileDescriptor descriptor(fd);
    TemporaryFile temporary(temporaryPath);

    // Keep the permissions the user gave the old file.
    struct stat old {};
    if (access == FileAccess::Usual && ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    if (!writeAll(fd, content)) return failure("write", temporary.path(), errno);
    if (::fsync(fd) != 0) return failure("flush", temporary.path(), errno);
    if (descriptor.close() != 0) return failure("write", temporary.path(), errno);
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) return failure("replace", file, errno);
    temporary.release();
    syncFolderOf(file);
    removeLeftovers(file);
    return {};
}

}  // namespace kavora::platform
