#pragma once
// Writing a file that must be new: nothing in its place is ever followed, replaced or truncated.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace kavora::platform {

struct NewFileFailure {
    bool created = false;   // false: the file was not made; true: writing failed, and the file was removed again
    std::error_code error;  // the system's reason
};

// Creates `file`, which must not exist (a file, a folder or a link in its place is an error: "File exists" on
// Linux, ERROR_FILE_EXISTS on Windows), and writes `bytes` into it. The new file gets the usual permissions
// (0666 less the umask; on Windows its folder's access list). On failure no file of ours remains.
std::expected<void, NewFileFailure> writeNewFile(const std::filesystem::path& file,
                                                 std::span<const std::uint8_t> bytes);

}  // namespace kavora::platform
