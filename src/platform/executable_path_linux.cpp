#include "platform/executable_path.hpp"

#include <cerrno>

#include "platform/system_error.hpp"

namespace kavora::platform {

std::expected<std::filesystem::path, std::string> executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(systemErrorText(error.value()));
    return path;
}

}  // namespace kavora::platform
