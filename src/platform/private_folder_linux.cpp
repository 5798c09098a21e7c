#include "platform/private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace kavora::platform {

std::expected<bool, std::error_code> createPrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno == EEXIST) return false;
    return std::unexpected(std::error_code(errno, std::system_category()));
}

}  // namespace kavora::platform
