#include "platform/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/system_error.hpp"
#include "support/file_descriptor.hpp"

namespace kavora::platform {

std::expected<std::string, std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer, for ever.
    const support::FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!descriptor) return std::unexpected(systemErrorText(errno));
    const int fd = descriptor.get();
    struct stat info{};
    if (::fstat(fd, &info) != 0) return std::unexpected(systemErrorText(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return std::unexpected(tooLarge);
    // The file may grow while it is read: read one byte more than allowed to notice.
    std::string content(maxBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(systemErrorText(errno));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > maxBytes) return std::unexpected(tooLarge);
    content.resize(filled);
    return content;
}

}  // namespace kavora::platform
