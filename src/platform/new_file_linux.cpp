/*
 * Creates the file exclusively, writes until every byte is out, closes it, and removes it again if
 * writing or closing failed.
 */
#include "platform/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_descriptor.hpp"

namespace kavora::platform {

std::expected<void, NewFileFailure> writeNewFile(const std::filesystem::path& file,
                                                 std::span<const std::uint8_t> bytes) {
    // O_EXCL with O_CREAT: a link in the file's place is an error too, never followed.
    support::FileDescriptor descriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!descriptor) return std::unexpected(NewFileFailure{false, std::error_code(errno, std::system_category())});
    int error = 0;
    // A short write continues where it stopped: if 4 of 10 bytes were taken, the next call offers
    // 6. EINTR changes nothing and so retries; an empty span leaves an empty file.
    for (std::size_t written = 0; written < bytes.size() && error == 0;) {
        const ssize_t n = ::write(descriptor.get(), bytes.data() + written, bytes.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    // Closing can still report a write error, but the first error is the one kept.
    if (descriptor.close() != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0) return {};
    ::unlink(file.c_str());
    return std::unexpected(NewFileFailure{true, std::error_code(error, std::system_category())});
}

}  // namespace kavora::platform
