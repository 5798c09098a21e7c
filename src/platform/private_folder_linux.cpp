#include "platform/private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace kavora::platform {

std::expected<bool, std::error_code> createPrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno == EEXIST) return false;
    return std::unexpected(std::error_code(errno, std::system_category()));
}

std::expected<void, std::error_code> makeFolderTreePrivate(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), error);
    if (error) return std::unexpected(error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(std::error_code(errno, std::system_category()));
    const fs::file_status status = fs::symlink_status(folder, error);
    if (!fs::is_directory(status))
        return std::unexpected(error ? error : std::make_error_code(std::errc::not_a_directory));
    const fs::perms shared = fs::perms::group_all | fs::perms::others_all;
    // Closed already: nobody else can reach what is inside, however it is marked. The walk (thousands of cache
    // entries) is for a folder that was open, once.
    if ((status.permissions() & shared) == fs::perms::none) return {};

    std::error_code first;
    const auto keepFirst = [&first](const std::error_code& e) {
        if (e && !first) first = e;
    };
    fs::permissions(folder, shared, fs::perm_options::remove, error);
    keepFirst(error);
    // The iterator does not enter linked folders; a link itself is skipped, as chmod would change its target.
    for (auto entry = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code statusError;
        const auto entryStatus = entry->symlink_status(statusError);
        if (statusError || fs::is_symlink(entryStatus)) {
            keepFirst(statusError);
            continue;
        }
        if ((entryStatus.permissions() & shared) == fs::perms::none) continue;
        std::error_code changeError;
        fs::permissions(entry->path(), shared, fs::perm_options::remove, changeError);
        keepFirst(changeError);
    }
    keepFirst(error);
    if (first) return std::unexpected(first);
    return {};
}

}  // namespace kavora::platform
