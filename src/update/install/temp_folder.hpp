#pragma once
// The fresh temporary folder that an update's installer is written to, and the texts of file-system failures.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "update/update_types.hpp"

namespace kavora::update {

// A path as UTF-8 text.
std::string pathText(const std::filesystem::path& path);

// FileSystemFailure: the system's text for `error`, then " at path " and the path in double quotes (with
// backslashes and double quotes escaped by a backslash) when a path is given.
UpdateError fileSystemFailure(std::error_code error);
UpdateError fileSystemFailure(std::error_code error, const std::filesystem::path& path);

// 6 characters drawn from A-Z, a-z and 0-9 by the system's secure random source.
std::string randomFolderSuffix();

// Creates "<parent>/<prefix><suffix>" with a fresh `makeSuffix()` for each name that already exists, up to
// 65,536 attempts. The folder is created exclusively, open to its owner only from the start
// (platform::createPrivateFolder). Errors (FileSystemFailure): the
// system's text with the path that could not be created, or "too many temporary files exist at path <parent>"
// when every attempt met an existing name.
std::expected<std::filesystem::path, UpdateError> createUniqueFolder(
    const std::filesystem::path& parent, std::string_view prefix,
    const std::function<std::string()>& makeSuffix = randomFolderSuffix);

// "<applicationName>-<version>-updater-XXXXXX" in the system temporary folder, as createUniqueFolder makes it.
// The folder is never removed by the shell.
std::expected<std::filesystem::path, UpdateError> createUpdaterFolder(std::string_view applicationName,
                                                                      std::string_view version);

}  // namespace kavora::update
