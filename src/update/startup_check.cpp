#include "update/startup_check.hpp"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "log/log.hpp"
#include "platform/system_error.hpp"
#include "update/check.hpp"

namespace kavora::update {

void runStartupUpdateCheck(const StartupUpdateCheck& check) {
    if (!check.settings) return;  // registration failed, and set-up has said so already

    // Whether the shell has begun to end for an installer, so that a failure after that point undoes it.
    auto exiting = std::make_shared<std::atomic<bool>>(false);
    ExitHook exitHook = [exiting, hook = check.exitHook] {
        exiting->store(true);
        if (hook) hook();
    };
    auto prepared = prepareUpdater(*check.settings, check.applicationName, check.currentVersion, check.processArguments,
                                   std::move(exitHook));
    if (!prepared) {
        logLine("updater unavailable (check the pubkey in " + std::string(configurationFileName) +
                "): " + prepared.error().message);
        logDetail(prepared.error().cause);
        return;
    }

    prepared->target = check.target;
    auto update = checkForUpdate(*prepared, check.client);
    if (!update) {
        logLine("update check failed: " + update.error().message);
        logDetail(update.error().cause);
        return;
    }
    if (!*update) return;

    const std::string version = (*update)->version;  // quoted in the failure line
    const UpdateError failure = check.install(**update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    logLine("update " + version + " failed to install: " + failure.message);
    logDetail(failure.cause);
    if (exiting->load() && check.resumeHook) check.resumeHook();
}

std::expected<void, std::string> scheduleStartupUpdateCheck(StartupUpdateCheck check,
                                                            std::function<void(std::function<void()>)> spawnTask,
                                                            std::chrono::nanoseconds delay) {
    try {
        std::thread([check = std::move(check), spawnTask = std::move(spawnTask), delay]() mutable {
            std::this_thread::sleep_for(delay);
            // This thread is never joined: an exception leaving it would end the whole process.
            try {
                spawnTask([check = std::move(check)] { runStartupUpdateCheck(check); });
            } catch (const std::system_error& e) {
                logLine("update check not started: failed to spawn thread: " + platform::errorCodeText(e.code()));
            }
        }).detach();
    } catch (const std::system_error& e) {
        return std::unexpected("failed to spawn thread: " + platform::errorCodeText(e.code()));
    }
    return {};
}

}  // namespace kavora::update
