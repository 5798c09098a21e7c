#include <cstdio>
#include <cstdlib>

#include "platform/installer_launch.hpp"
#include "update/install/install.hpp"

namespace kavora::update {

std::expected<void, UpdateError> installPackage(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    auto command = prepareInstaller(update, package);
    if (!command) return std::unexpected(std::move(command.error()));
    if (update.exitHook) update.exitHook();
    // A program that ended here without an installer running would end at every start, and nobody would learn
    // why: when the installer cannot be started, the shell goes on and says so.
    if (auto launched = platform::launchInstaller(command->file, command->parameters); !launched)
        return std::unexpected(UpdateError{UpdateErrorKind::InstallerStartFailure,
                                           "could not start the installer " + command->file + ": " + launched.error() +
                                               "; the update is tried again at the next start (if this keeps "
                                               "happening, install the release by hand)"});
    // Not the normal exit path: nothing else (the window-state file, for one) is written at this exit.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace kavora::update
