#pragma once
// The set-up step: runs once on the main thread when the event loop is ready, and is the only place where the
// main window is created.

#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "shell/application.hpp"

namespace kavora {

inline constexpr std::chrono::nanoseconds probeWaitLimit =
    std::chrono::seconds(3) + std::chrono::nanoseconds(500'000'000);
inline constexpr std::string_view fallbackPage = "index.html";

struct SetupSteps {
    // Registers the update facility on the running application; an error is logged and set-up goes on.
    std::function<std::expected<void, std::string>(shell::Application&)> registerUpdater;
    // The reachability probe, run on a thread of its own; sends one answer.
    std::function<void(std::promise<bool>)> probe;
    std::chrono::nanoseconds probeWaitLimit = kavora::probeWaitLimit;
    // Starts the update-delay thread; throws std::system_error when it cannot start a thread.
    std::function<void(shell::AppHandle)> scheduleUpdateCheck;
};

// The steps of this program: the updater of the built-in configuration, the probe of serviceHost on port 443
// within 3 s, the update check 8 s after the window. `processArguments` (program path first) are handed on to
// an update installer.
SetupSteps productionSetupSteps(std::vector<std::string> processArguments);

// Registers the updater, probes the service, creates the main window on the service or on the offline page
// with the link-target script and the navigation filter, and schedules the update check. Returns the error of
// creating the window. A thread that cannot be started ends the process (exit status 101). Blocks the calling
// thread (the main thread) while it waits for the probe's answer: for callers without a running event loop.
std::expected<void, std::string> setupMainWindow(shell::Application& app, const SetupSteps& steps);

// The program's set-up step: the same steps, but the wait for the probe's answer does not hold the event loop,
// and the window is made before the answer, hidden and loading nothing. It registers the updater, makes the
// window (with the link-target script and the navigation filter; the facilities place it), starts the probe and
// returns; once the answer is in (or the wait limit has passed) the window loads the service or the offline page
// and is shown, and the update check is scheduled, on the main thread through AppHandle::continueSetup. Returns
// the error of making the window. Nothing is shown, and nothing is requested of the service, before the answer.
std::expected<void, std::string> startMainWindowSetup(shell::Application& app, const SetupSteps& steps);

}  // namespace kavora
