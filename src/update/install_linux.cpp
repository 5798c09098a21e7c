#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/executable_path.hpp"
#include "platform/installer_then_restart.hpp"
#include "update/install.hpp"
#include "update/package_installer_command.hpp"
#include "update/temp_folder.hpp"

namespace kavora::update {

UpdateError installPackage(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    const auto file = prepareDebianPackage(update, package);
    if (!file) return file.error();
    // The program is started again by its absolute path, where the package installs the new version.
    const auto program = platform::executablePath();
    if (!program) return {UpdateErrorKind::FileSystemFailure, program.error()};
    std::vector<std::string> restart = update.processArguments;
    if (restart.empty()) restart.emplace_back();
    restart.front() = pathText(*program);

    const std::vector<std::string> installer = packageInstallerCommand(*file);
    if (auto started = platform::startInstallerThenRestart(installer, restart); !started)
        return {UpdateErrorKind::InstallerStartFailure,
                "could not start the package installer " + installer.front() + ": " + started.error() +
                    "; install Debian's pkexec package, or install " + pathText(*file) + " by hand"};
    if (update.exitHook) update.exitHook();
    // Not the normal exit path: nothing else (the window-state file, for one) is written at this exit.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace kavora::update
