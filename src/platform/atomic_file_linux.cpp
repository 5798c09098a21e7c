#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "platform/system_error.hpp"
#include "platform/temporary_file.hpp"
#include "support/file_descriptor.hpp"

namespace kavora::platform {
namespace {

std::unexpected<std::string> failure(const char* what, const std::filesystem::path& path, int error) {
    return std::unexpected(std::string("could not ") + what + " " + path.string() + ": " + systemErrorText(error));
}

// The folder that holds `file` ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// The content goes to a file without a name (O_TMPFILE), which gets its temporary name only once it is complete
// and on the disk, just before the rename: a process killed while it writes (the slow part) leaves nothing
// behind. Nothing when the file system or the system cannot do this; the caller then writes a named file.
std::optional<std::expected<void, std::string>> writeThroughUnnamedFile(const std::filesystem::path& file,
                                                                        std::string_view content, FileAccess access) {
    const std::filesystem::path folder = folderOf(file);
    support::FileDescriptor descriptor(
        ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, access == FileAccess::OwnerOnly ? 0600 : 0666));
    if (!descriptor) return std::nullopt;
    struct stat old{};
    if (access == FileAccess::Usual && ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(descriptor.get(), old.st_mode & 07777);
    if (!support::writeAll(descriptor.get(), content)) return failure("write", folder, errno);
    if (::fsync(descriptor.get()) != 0) return failure("flush", folder, errno);
    // Linking through /proc needs no privilege (AT_EMPTY_PATH does); without /proc the named way is taken.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor.get());
    std::filesystem::path temporaryPath;
    for (int attempt = 0;; ++attempt) {
        temporaryPath = temporaryName(file, static_cast<unsigned long>(::getpid()));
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
    const std::filesystem::path folder = folderOf(file);
    std::string prefix(".");  // the form of temporaryName's names
    prefix.append(file.filename().string()).append(".tmp-");
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string writer = name.substr(prefix.size(), name.find('-', prefix.size()) - prefix.size());
        if (writer.empty() || writer.size() > 9 || writer.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(writer));
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink(entry->path().c_str());
    }
}

// Makes the rename durable. The new content is in place already, so a failure here is not one.
void syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path folder = folderOf(file);
    const support::FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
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
    support::FileDescriptor descriptor;
    std::filesystem::path temporaryPath;
    for (int attempt = 0; !descriptor; ++attempt) {
        temporaryPath = temporaryName(file, static_cast<unsigned long>(::getpid()));
        descriptor.reset(::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                access == FileAccess::OwnerOnly ? 0600 : 0666));
        if (!descriptor && (errno != EEXIST || attempt == 100)) return failure("create", temporaryPath, errno);
    }
    const int fd = descriptor.get();
    TemporaryFile temporary(temporaryPath);

    // Keep the permissions the user gave the old file.
    struct stat old{};
    if (access == FileAccess::Usual && ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    if (!support::writeAll(fd, content)) return failure("write", temporary.path(), errno);
    if (::fsync(fd) != 0) return failure("flush", temporary.path(), errno);
    if (descriptor.close() != 0) return failure("write", temporary.path(), errno);
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) return failure("replace", file, errno);
    temporary.release();
    syncFolderOf(file);
    removeLeftovers(file);
    return {};
}

}  // namespace kavora::platform
