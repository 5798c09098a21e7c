/*
 * Reads a package named by an absolute path into memory and writes the same bytes to a new file in
 * a folder the caller holds open. The path is walked one folder at a time, each opened relative to
 * the one before, so swapping a name already passed cannot redirect the walk. Type and size are
 * then taken from the open file rather than from its name. The destination is not touched until
 * the source has been read completely.
 */
#include "install_helper/package_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_error.hpp"
#include "support/file_descriptor.hpp"

namespace kavora::install_helper {
namespace {

using support::FileDescriptor;

std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
    return "could not " + what + " " + path.string() + ": " + platform::systemErrorText(error);
}

// write may accept only part of the data, so the loop resumes where it stopped and retries after a
// signal. A result of 0 counts as failure, which keeps the loop from spinning forever.
bool writeAll(int descriptor, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> copyPackageWithoutLinks(const std::filesystem::path& source,
                                                                              int folder, std::string_view name,
                                                                              std::uint64_t sizeLimit) {
    const std::string shown = source.string();
    if (!source.is_absolute()) return std::unexpected("the package path " + shown + " is not absolute");
    std::vector<std::string> parts;
    for (const auto& part : source.relative_path()) {
        const std::string text = part.string();
        if (text.empty()) continue;  // a trailing slash
        // O_NOFOLLOW would not catch "..", which is a real folder entry and not a link, so such
        // parts are turned down by name.
        if (text == "." || text == "..")
            return std::unexpected("the package path " + shown + " has a \".\" or \"..\" part");
        parts.push_back(text);
    }
    if (parts.empty()) return std::unexpected("the package path " + shown + " names no file");

    FileDescriptor at(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) return std::unexpected(failure("open", "/", errno));
    // Stops before the last part, which is the file: for "/tmp/x.deb" only "tmp" is opened here,
    // and for "/x.deb" nothing is.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // O_NOFOLLOW applies only to the final component of the path it is given. Opening a single
        // part per call makes it cover the whole path.
        FileDescriptor next(openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            // A link opened with both O_DIRECTORY and O_NOFOLLOW may be reported with either code,
            // hence one message for the two cases.
            if (errno == ELOOP || errno == ENOTDIR)
                return std::unexpected("a part of the package path " + shown + " is a symbolic link or not a folder");
            return std::unexpected(failure("open", shown, errno));
        }
        at = std::move(next);
    }
    // Non-blocking: a named pipe put in the package's place must not hold the helper up.
    FileDescriptor file(
        openat(at.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ELOOP) return std::unexpected("the package " + shown + " is a symbolic link");
        return std::unexpected(failure("open", shown, errno));
    }
    struct stat status{};
    if (fstat(file.get(), &status) != 0) return std::unexpected(failure("examine", shown, errno));
    if (!S_ISREG(status.st_mode)) return std::unexpected("the package " + shown + " is not a regular file");
    const std::string tooLarge = "the package " + shown + " is larger than " + std::to_string(sizeLimit) + " bytes";
    // Also bounds the reservation below, which would otherwise take whatever size the file claims.
    if (static_cast<std::uint64_t>(status.st_size) > sizeLimit) return std::unexpected(tooLarge);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(failure("read", shown, errno));
        if (got == 0) break;
        // The file can grow after fstat, so the limit is applied again to what was really read.
        // Exactly sizeLimit bytes are still accepted.
        if (bytes.size() + static_cast<std::size_t>(got) > sizeLimit) return std::unexpected(tooLarge);
        bytes.insert(bytes.end(), buffer, buffer + got);
    }

    const std::string copyName(name);
    // O_EXCL makes an existing entry of this name, even a link, an error instead of something to
    // overwrite.
    FileDescriptor copy(openat(folder, copyName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.get() < 0) return std::unexpected(failure("create the copy", copyName, errno));
    // fsync brings out write errors the system would otherwise report later, while the copy can
    // still be withdrawn.
    if (!writeAll(copy.get(), bytes.data(), bytes.size()) || fsync(copy.get()) != 0) {
        // Saved first, because unlinkat may overwrite errno.
        const int error = errno;
        unlinkat(folder, copyName.c_str(), 0);
        return std::unexpected(failure("write the copy", copyName, error));
    }
    return bytes;
}

}  // namespace kavora::install_helper
