/*
 * Creates folders with the plain system calls and leaves their access list to inheritance, so
 * neither function sets or checks permissions.
 */
#include "platform/private_folder.hpp"

#include <windows.h>

namespace kavora::platform {

std::expected<bool, std::error_code> createPrivateFolder(const std::filesystem::path& folder) {
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    // A taken name is an answer and not a failure.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
}

std::expected<void, std::error_code> makeFolderTreePrivate(const std::filesystem::path& folder) {
    std::error_code error;
    // An existing folder leaves `error` clear, so repeated calls succeed.
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(error);
    return {};
}

}  // namespace kavora::platform
