#include "update/flow/startup_check.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "log/log.hpp"
#include "platform/system_error.hpp"
#include "update/flow/check.hpp"

namespace kavora::update {
namespace {

// A failure of the installing side: asking again at the next start would ask the same question again.
bool installerEnded(UpdateErrorKind kind) {
    return kind == UpdateErrorKind::InstallerStartFailure || kind == UpdateErrorKind::InstallationDeclined ||
           kind == UpdateErrorKind::InstallationRefused || kind == UpdateErrorKind::InstallationFailed;
}

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void runStartupUpdateCheck(const StartupUpdateCheck& check) {
    if (!check.settings) return;  // registration failed, and set-up has said so already

    // Whether the shell has begun to end for an installer, so that a failure after that point undoes it.
    auto exiting = std::make_shared<std::atomic<bool>>(false);
    // The release about to be handed to an installer that ends the program (Windows). Should the same release be
    // offered again within a day, that installer did not install it (it refused an older version, or the person
    // cancelled it): recorded as declined before the program ends, it is not started again and again.
    auto handedOver = std::make_shared<std::string>();
    ExitHook exitHook = [exiting, handedOver, record = check.declinedRecord, hook = check.exitHook] {
        exiting->store(true);
        if (record && !handedOver->empty()) (void)writeDeclinedRelease(*record, {*handedOver, secondsNow()});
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
    if (!*update) {
        logQuietOutcome("update check: nothing newer than " + check.currentVersion.toString() + " is offered");
        return;
    }

    const std::string version = (*update)->version;  // quoted in the failure line
    if (check.declinedRecord)
        if (const auto declined = readDeclinedRelease(*check.declinedRecord);
            declined && stillDeclined(*declined, version, std::chrono::system_clock::now())) {
            logQuietOutcome("update check: " + version +
                            " is not installed again yet: its installation was declined or failed less than a day ago");
            return;
        }
    *handedOver = version;
    (*update)->program = check.program;
    (*update)->endThen = check.endThen;
    const auto installed = check.install(**update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (installed) return;
    const UpdateError& failure = installed.error();
    logLine("update " + version + " failed to install: " + failure.message);
    logDetail(failure.cause);
    if (exiting->load()) {
        // The installer could not be started: the shell goes on, and the next start tries again.
        if (check.declinedRecord) {
            std::error_code ignored;
            std::filesystem::remove(*check.declinedRecord, ignored);
        }
        if (check.resumeHook) check.resumeHook();
    } else if (check.declinedRecord && installerEnded(failure.kind)) {
        (void)writeDeclinedRelease(*check.declinedRecord, {version, secondsNow()});
    }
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
