#pragma once
// Where a download is saved and what the person is told about it, the same on every system: a download never
// replaces a file the person already has.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kavora::shell {

// The file name the server (or the page) suggests, made into a plain name of one file: whatever comes before the
// last '/' or '\' is dropped, control characters and those Windows forbids in names become '_', leading dots and
// trailing dots and spaces go, and the name is cut to at most 200 bytes without splitting a UTF-8 sequence. An
// empty result is "download". The result can never name another folder.
std::string safeDownloadName(std::string_view suggested);

// `folder` / the safe form of `suggested`, or, when a file of that name exists, the first free one of
// "name (1).ext", "name (2).ext", ... (a ".tar.gz"-like double extension stays whole).
std::filesystem::path freeDownloadPath(const std::filesystem::path& folder, std::string_view suggested);

// The highest number a free name is given ("name (9999).ext"); past it the download is refused, not lost.
inline constexpr int maxDownloadNameNumber = 9999;

// Claims the download's file before the engine writes it: creates an empty file under the first free name of the
// same series as freeDownloadPath, atomically (a name that exists, a link included, is never opened), so that
// downloads that start together each get their own name and none replaces another's. The engine then writes
// into that file. Errors: the system's reason when the folder takes no new file (std::errc::no_space_on_device,
// permission_denied, ...), or std::errc::file_exists when every name up to maxDownloadNameNumber is taken.
std::expected<std::filesystem::path, std::error_code> reserveDownloadPath(const std::filesystem::path& folder,
                                                                          std::string_view suggested);

// The download folder named by the text of an XDG user-dirs file (XDG_DOWNLOAD_DIR="$HOME/Downloads"); nullopt
// when it names none, or names the home folder itself (which means "not set").
std::optional<std::filesystem::path> downloadFolderFromUserDirs(std::string_view userDirsText,
                                                                const std::filesystem::path& home);

// What the person reads about a download of `name` into `folder` (shown with "~" for `home`).
std::string downloadProgressText(std::string_view name, std::optional<double> fraction);
std::string downloadSavedText(std::string_view name, const std::filesystem::path& folder,
                              const std::filesystem::path& home);
std::string downloadFailedText(std::string_view name, std::string_view reason);

// Why a download could not be written to the download folder.
enum class SaveFailure {
    DiskFull,     // no space left on the folder's disk
    NotWritable,  // the folder cannot be written to (missing, not the person's, read-only)
    NoFreeName,   // every free name of the series is taken
};
// The kind of a system error met while creating or writing a download's file.
SaveFailure saveFailureOf(std::error_code error);
// What the person reads when a download could not be saved in `folder`: what happened and what to do.
std::string downloadNotSavedText(std::string_view name, SaveFailure failure, const std::filesystem::path& folder,
                                 const std::filesystem::path& home);
// What the person reads after stopping a download with Cancel.
std::string downloadCancelledText(std::string_view name);

}  // namespace kavora::shell
