#include "update/install/package_installer_command.hpp"

// Set by the build, never read at run time.
#ifndef KAVORA_LINUX_PACKAGE_INSTALLER
#error "KAVORA_LINUX_PACKAGE_INSTALLER must name the package installer"
#endif
#ifndef KAVORA_LINUX_INSTALL_HELPER
#error "KAVORA_LINUX_INSTALL_HELPER must name the installer helper"
#endif
#ifndef KAVORA_DEBIAN_ARCHITECTURE
#error "KAVORA_DEBIAN_ARCHITECTURE must name the build's Debian architecture"
#endif

namespace kavora::update {

std::string_view debianArchitecture() {
    return KAVORA_DEBIAN_ARCHITECTURE;
}

std::vector<std::string> packageInstallerCommand(const std::filesystem::path& package, std::string_view signature,
                                                 const DebianPackageFields& offered) {
    return {KAVORA_LINUX_PACKAGE_INSTALLER,
            KAVORA_LINUX_INSTALL_HELPER,
            package.string(),
            std::string(signature),
            offered.name,
            offered.version,
            offered.architecture};
}

}  // namespace kavora::update
