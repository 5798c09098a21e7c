#pragma once
// Taking the package that an unprivileged user named into a folder only root can write, so that what is verified
// is what gets installed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavora::install_helper {

// Opens `source` (an absolute path without "." or ".." parts) one part at a time from "/", following no
// symbolic link on the way or at its end, and reads it: it must be a regular file of at most `sizeLimit` bytes
// (also if it grows while it is read). The bytes are written to a new file `name` (mode 0600, never an existing
// one) in the open folder `folder`, and returned. Errors, each a text saying what was found, for example
// "the package /tmp/x.deb is a symbolic link", "the package /tmp/x.deb is larger than 1073741824 bytes", or the
// system's reason with the path. A partly written copy is removed.
std::expected<std::vector<std::uint8_t>, std::string> copyPackageWithoutLinks(const std::filesystem::path& source,
                                                                              int folder, std::string_view name,
                                                                              std::uint64_t sizeLimit);

}  // namespace kavora::install_helper
