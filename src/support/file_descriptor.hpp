#pragma once
// An owner for a POSIX file descriptor.

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "support/unique_handle.hpp"

namespace kavora::support {

// Closes the descriptor when it goes; -1 is "none".
using FileDescriptor = UniqueHandle<int, ::close, -1>;

// Writes all of `content` to `fd`, going on after a signal; false with errno set when a write fails.
inline bool writeAll(int fd, std::string_view content) {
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

}  // namespace kavora::support
