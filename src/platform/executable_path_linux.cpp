#include "platform/executable_path.hpp"

#include <cerrno>
#include <string_view>

#include "platform/system_error.hpp"

namespace kavora::platform {

std::expected<std::filesystem::path, std::string> executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(systemErrorText(error.value()));
    // A program file that was replaced or removed while it runs is shown with this mark; the path is still where
    // the program is installed, and where its new version is.
    constexpr std::string_view deleted = " (deleted)";
    std::string text = path.string();
    if (text.ends_with(deleted)) {
        text.resize(text.size() - deleted.size());
        return std::filesystem::path(text);
    }
    return path;
}

}  // namespace kavora::platform
