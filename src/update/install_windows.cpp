#include <cstdio>
#include <cstdlib>

#include "platform/installer_launch.hpp"
#include "update/install.hpp"

namespace kavora::update {

std::expected<void, UpdateError> installPackage(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    auto command = prepareInstaller(update, package);
    if (!command) return std::unexpected(std::move(command.error()));
    if (update.exitHook) update.exitHook();
    // The result does not matter: the shell ends either way, and the installer restarts it.
    platform::launchInstaller(command->file, command->parameters);
    // Not the normal exit path: nothing else (the window-state file, for one) is written at this exit.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace kavora::update
