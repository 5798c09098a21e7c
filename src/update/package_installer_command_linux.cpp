#include "update/package_installer_command.hpp"

// Set by the build (KAVORA_LINUX_PACKAGE_INSTALLER), never read at run time.
#ifndef KAVORA_LINUX_PACKAGE_INSTALLER
#error "KAVORA_LINUX_PACKAGE_INSTALLER must name the package installer"
#endif

namespace kavora::update {

std::vector<std::string> packageInstallerCommand(const std::filesystem::path& package) {
    return {
        KAVORA_LINUX_PACKAGE_INSTALLER, "/usr/bin/apt-get", "install", "--yes", "--reinstall", "--", package.string()};
}

}  // namespace kavora::update
