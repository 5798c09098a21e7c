#pragma once
// Replacing a file's content so that it is never seen half-written.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavora::platform {

// Who may read the file written.
enum class FileAccess {
    Usual,      // an existing file keeps its permission bits; a new one gets 0666 less the umask
    OwnerOnly,  // 0600 from the moment the new file exists, whatever the old one had (a secret key)
};

// Replaces `file` with a file holding exactly `content`: the bytes go to a new file in the same folder, are
// flushed to the disk, and that file is then renamed over `file`. Readers, and the disk after a crash or a
// power loss, see the old content or the new one, never a mix or a truncated file. A symbolic link at `file`
// is replaced, never followed. Permissions follow `access` (on Windows the file takes its folder's access
// list either way). The folder must exist.
// A process killed while it writes leaves nothing beside `file`, but for the instant between naming the new file
// and the rename; such names left by writers that no longer run are removed by the next successful write.
// On failure `file` is left as it was, no temporary file remains, and the error names the path and the
// system's reason (for example "could not write /x/.a: No space left on device (os error 28)").
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                                                     FileAccess access = FileAccess::Usual);

}  // namespace kavora::platform
