#pragma once
// Extraction of a zip archive held in memory into a folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "update/update_types.hpp"

namespace kavora::update {

// The relative path an entry name stands for, or none when the name could lead anywhere but inside the
// extraction folder on Windows or Linux: an absolute, UNC or drive-letter path, a ".." that climbs out, a
// Windows device name (CON, NUL, COM1, ...), a ':' (drive letters, alternate data streams), a NUL byte, or a
// component ending in a dot or a blank (Windows would drop those). Device names include COM and LPT with the
// superscript digits one to three, which Windows takes for the same ports. Both '/' and '\' separate components;
// "." and empty components are dropped. An empty result names the folder itself.
std::optional<std::filesystem::path> safeEntryPath(std::string_view entryName);

// Extracts every entry of the zip archive `bytes` into `folder`, in archive order: folders and regular files
// only, each checked (name, kind, size) before it is written. Errors (ArchiveFailure):
//   "invalid Zip archive: " + the zip reader's detail (not a zip archive, damaged data, a CRC mismatch),
//   "invalid Zip archive: Invalid file path" for an entry name that safeEntryPath refuses,
//   "invalid Zip archive: <name> is in the archive twice" for two entries that would be one file on Windows
//   (the same path, letters compared without regard to case), and
//   "invalid Zip archive: an entry unpacks to more than its recorded size";
//   "unsupported Zip archive: " + the detail for features the reader lacks (compression or encryption
//   methods), symbolic links and special files, and for absurd archives: "more than 10000 entries", "its
//   files unpack to more than 2 GiB", "<name> is compressed more than 100 to 1" (for an entry of more than
//   1 MiB);
//   "i/o error" when a folder or file cannot be written.
// Extraction stops at the first failure; what was extracted before it stays.
std::expected<void, UpdateError> extractZip(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder);

}  // namespace kavora::update
