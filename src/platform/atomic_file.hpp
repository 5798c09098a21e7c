#pragma once
// Replacing a file's content so that it is never seen half-written.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavora::platform {

// Replaces `file` with a file holding exactly `content`: the bytes go to a new file in the same folder, are
// flushed to the disk, and that file is then renamed over `file`. Readers, and the disk after a crash or a
// power loss, see the old content or the new one, never a mix or a truncated file. An existing file keeps its
// permission bits; a new one gets the usual ones (0666 less the umask). The folder must exist.
// On failure `file` is left as it was, no temporary file remains, and the error names the path and the
// system's reason (for example "could not write /x/.a: No space left on device (os error 28)").
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace kavora::platform
