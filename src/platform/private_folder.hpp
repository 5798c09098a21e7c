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

// Makes `folder` and everything below it private to its owner, creating it (and missing parents, with the usual
// modes) when it is not there. On Linux the folder itself is made with mode 0700; where it was open to others,
// every folder and file below it loses its group and other permission bits (0755 becomes 0700, 0644 becomes 0600);
// a folder already closed to others is left as it is, as nobody else can reach its contents. Links are neither
// followed nor changed. Goes on past an entry it cannot change and returns the first error; a folder that is a link or
// no folder is an error (ENOTDIR) and is left alone. On Windows the per-user folders already admit only their owner,
// SYSTEM and administrators, which what is created in them inherits: the folder is created, nothing else changes.
std::expected<void, std::error_code> makeFolderTreePrivate(const std::filesystem::path& folder);

}  // namespace kavora::platform
