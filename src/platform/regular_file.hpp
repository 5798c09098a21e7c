#pragma once
// Reading a small file that outside hands may have replaced: only a regular file, only up to a limit, and
// without ever waiting for a writer.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace kavora::platform {

// The whole content of `file` when it is a regular file of at most `maxBytes` (a symbolic link is followed to
// what it names). Anything else is an error, found out without blocking and without reading more than
// `maxBytes` + 1 bytes: a folder, a FIFO or socket (opened without waiting for a writer), a device such as
// /dev/zero, a longer file ("not a regular file", "larger than <maxBytes> bytes"), or the system's error text.
std::expected<std::string, std::string> readRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace kavora::platform
