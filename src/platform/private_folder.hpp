#pragma once
// A folder that only its owner may enter, from the moment it exists.

#include <expected>
#include <filesystem>
#include <system_error>

namespace kavora::platform {

// Creates `folder` (its parent must exist). On Linux it is made with mode 0700 (less the umask, never more), so
// it is never open to others, not even for a moment. On Windows it takes the access list of its parent: the
// per-user temporary folder's, which admits its owner, SYSTEM and administrators (the installer service reads
// packages from it). True when it was created; false when the name is taken, by a folder, a file or a link
// (which is not followed); otherwise the system's error.
std::expected<bool, std::error_code> createPrivateFolder(const std::filesystem::path& folder);

}  // namespace kavora::platform
