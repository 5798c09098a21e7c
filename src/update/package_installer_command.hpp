#pragma once
// Linux only: the command that installs a downloaded Debian package.

#include <filesystem>
#include <string>
#include <vector>

namespace kavora::update {

// The build's package installer (the CMake setting KAVORA_LINUX_PACKAGE_INSTALLER, an absolute path:
// "/usr/bin/pkexec" unless a test build names a stand-in) running "/usr/bin/apt-get install --yes --reinstall
// -- <package>". pkexec asks the desktop user to approve the command it names; apt-get resolves the package's
// dependencies. `package` must be absolute; after "--" it is never read as an option.
std::vector<std::string> packageInstallerCommand(const std::filesystem::path& package);

}  // namespace kavora::update
