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

// The program's set-up step: the same steps, in the same order, but the wait for the probe's answer does not
// hold the event loop. It registers the updater and starts the probe, then returns; the window is built and the
// update check scheduled on the main thread once the answer is in (or the wait limit has passed), through
// AppHandle::continueSetup. Returns an error only when the configuration holds no window; an error building the
// window ends the loop later as a failing set-up step. Nothing of the window, and no request to the service,
// exists before the answer.
std::expected<void, std::string> startMainWindowSetup(shell::Application& app, const SetupSteps& steps);

}  // namespace kavora
