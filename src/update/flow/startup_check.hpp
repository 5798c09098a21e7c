#pragma once
// The update check the shell runs once, shortly after its window opened: prepare, check, then download,
// verify and install a newer release. Every failure ends the flow with exactly one log line; "no update" is
// silent, but for the line logQuietOutcome writes when KAVORA_LOG_DETAIL asks for details.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/format/declined_release.hpp"
#include "update/format/update_target.hpp"
#include "update/format/version.hpp"
#include "update/transport/download.hpp"
#include "update/transport/http_client.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// The window shell's configuration file, named in the "updater unavailable" line.
inline constexpr std::string_view configurationFileName = "app.config.json";

// Downloads, verifies and installs a release (fetchAndInstallUpdate). Returns the reason it failed, if it did.
using InstallUpdate =
    std::function<std::expected<void, UpdateError>(const AvailableUpdate&, const OnChunk&, const OnFinished&)>;

// Everything the flow needs, copied into its task.
struct StartupUpdateCheck {
    std::optional<UpdaterSettings> settings;              // none: the update facility is not registered
    std::string applicationName;                          // the product name of the built-in configuration
    Version currentVersion;                               // the version of the built-in configuration
    std::vector<std::string> processArguments;            // the process's command line, program path first
    ExitHook exitHook;                                    // run just before an installer starts (Windows)
    ResumeHook resumeHook;                                // run when the shell goes on after exitHook ran
    UpdateTarget target = buildTarget();                  // what is asked for: the installer kind of this copy
    InstallUpdate install;                                // fetchAndInstallUpdate
    ClientOptions client;                                 // defaults in production
    std::filesystem::path program;                        // the program file as found at start (Linux restarts it)
    EndThen endThen;                                      // how the program ends to start again (Linux)
    std::optional<std::filesystem::path> declinedRecord;  // none: every release is offered at every start
};

// Runs the flow on the calling thread:
//  1. no settings: return silently;
//  2. prepareUpdater; on error log "updater unavailable (check the pubkey in app.config.json): <error>";
//  3. checkForUpdate; on error log "update check failed: <error>"; no update: return silently (logQuietOutcome:
//     "update check: nothing newer than <version> is offered");
//  4. a release whose installation was declined or failed less than a day ago (the declined record): return
//     silently (logQuietOutcome: "update check: <version> is not installed again yet: ...");
//  5. install the release (no progress reporting); on error log "update <version> failed to install: <error>",
//     with the release's canonical version. When the error came from the installing side (it could not be
//     started, was declined, refused the package or failed), the release is written to the declined record. A
//     release handed to an installer that ends the program (exitHook) is written to it before the program ends,
//     so that an installer that then does not install it (an older version refused, a cancelled installation)
//     is not started again that day; when that installer could not be started after all, the record is removed
//     (the next start tries again) and resumeHook runs. Nothing is retried in this run.
void runStartupUpdateCheck(const StartupUpdateCheck& check);

// Starts a plain background thread (detached, never joined) that sleeps `delay`, then hands a task running
// runStartupUpdateCheck(check) to `spawnTask` (the shell's asynchronous runtime) and ends. Returns at once.
// Error: "failed to spawn thread: " and the system's reason, when the thread cannot be started. When
// `spawnTask` throws std::system_error later (no worker thread), that is one log line, "update check not
// started: failed to spawn thread: " and the reason, and the shell carries on without an update check.
std::expected<void, std::string> scheduleStartupUpdateCheck(StartupUpdateCheck check,
                                                            std::function<void(std::function<void()>)> spawnTask,
                                                            std::chrono::nanoseconds delay = std::chrono::seconds(8));

}  // namespace kavora::update
