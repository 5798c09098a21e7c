#pragma once
// Linux only: the command that installs a downloaded Debian package.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/format/debian_fields.hpp"

namespace kavora::update {

// The Debian architecture of this build (the CMake setting KAVORA_DEBIAN_ARCHITECTURE): the only one it installs.
std::string_view debianArchitecture();

// The build's package installer (the CMake setting KAVORA_LINUX_PACKAGE_INSTALLER, an absolute path:
// "/usr/bin/pkexec" unless a test build names a stand-in) running the installer helper (KAVORA_LINUX_INSTALL_HELPER)
// with "<package> <signature> <name> <version> <architecture>". pkexec asks the desktop user to approve it under
// the helper's own polkit action; the helper checks the package as root before apt-get installs it. `package`
// must be absolute.
std::vector<std::string> packageInstallerCommand(const std::filesystem::path& package, std::string_view signature,
                                                 const DebianPackageFields& offered);

}  // namespace kavora::update
