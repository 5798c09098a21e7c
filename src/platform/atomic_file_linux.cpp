#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system_error.hpp"
#include "platform/temporary_file.hpp"
#include "support/file_descriptor.hpp"

namespace kavora::platform {
namespace {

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

}  // namespace

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                                                     FileAccess access) {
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
    struct stat old {};
    if (access == FileAccess::Usual && ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    if (!writeAll(fd, content)) return failure("write", temporary.path(), errno);
    if (::fsync(fd) != 0) return failure("flush", temporary.path(), errno);
    if (descriptor.close() != 0) return failure("write", temporary.path(), errno);
    if (::rename(temporary.path().c_str(), file.c_str()) != 0) return failure("replace", file, errno);
    temporary.release();

    // Make the rename itself durable. The new content is in place already, so a failure here is not one.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const support::FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory) ::fsync(directory.get());
    return {};
}

}  // namespace kavora::platform
