#pragma once
// Where a download is saved and what the person is told about it, the same on every system: a download never
// replaces a file the person already has.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavora::shell {

// The file name the server (or the page) suggests, made into a plain name of one file: whatever comes before the
// last '/' or '\' is dropped, control characters and those Windows forbids in names become '_', leading dots and
// trailing dots and spaces go, and the name is cut to at most 200 bytes without splitting a UTF-8 sequence. An
// empty result is "download". The result can never name another folder.
std::string safeDownloadName(std::string_view suggested);

// `folder` / the safe form of `suggested`, or, when a file of that name exists, the first free one of
// "name (1).ext", "name (2).ext", ... (a ".tar.gz"-like double extension stays whole).
std::filesystem::path freeDownloadPath(const std::filesystem::path& folder, std::string_view suggested);

// The download folder named by the text of an XDG user-dirs file (XDG_DOWNLOAD_DIR="$HOME/Downloads"); nullopt
// when it names none, or names the home folder itself (which means "not set").
std::optional<std::filesystem::path> downloadFolderFromUserDirs(std::string_view userDirsText,
                                                                const std::filesystem::path& home);

// What the person reads about a download of `name` into `folder` (shown with "~" for `home`).
std::string downloadProgressText(std::string_view name, std::optional<double> fraction);
std::string downloadSavedText(std::string_view name, const std::filesystem::path& folder,
                              const std::filesystem::path& home);
std::string downloadFailedText(std::string_view name, std::string_view reason);

}  // namespace kavora::shell
