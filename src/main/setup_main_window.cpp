/*
 * Creates the main window in a fixed order: register the updater, probe the service, pick the
 * page, build the window, schedule the update check. The probe precedes the build because its
 * answer decides which URL the window opens with. A missing window definition or a failed build
 * returns an error, a failed updater registration is only logged, and a thread that cannot start
 * ends the process.
 */
#include "main/setup_main_window.hpp"

#include <system_error>

#include "log/log.hpp"
#include "main/fatal.hpp"
#include "main/reachability_probe.hpp"
#include "navigation/link_target_script.hpp"
#include "navigation/navigation_filter.hpp"
#include "platform/system_error.hpp"
#include "shell/facilities/opener_facility.hpp"

namespace kavora {
namespace {

[[noreturn]] void threadSpawnFailed(const std::system_error& error) {
    fatalExit("failed to spawn thread: " + platform::errorCodeText(error.code()));
}

// The navigation callback of the main window; it reaches the external-opening facility through the handle.
shell::NavigationPolicy mainWindowPolicy(shell::AppHandle handle) {
    return shell::NavigationPolicy{
        .allows = navigation::isAllowedInWindow,
        .onRefused =
            [handle](const url::Url& target) {
                const auto opener = handle.state<shell::ExternalOpener>();
                // Capturing the opener by reference is enough, because openExternally calls this
                // function before it returns.
                navigation::openExternally(target, [&opener](std::string_view url) -> std::expected<void, std::string> {
                    if (!opener || !opener->open)
                        return std::unexpected(std::string("no external opener is registered"));
                    return opener->open(url);
                });
            },
        .allowList = navigation::windowAllowList(),
    };
}

}  // namespace

std::expected<void, std::string> setupMainWindow(shell::Application& app, const SetupSteps& steps) {
    if (steps.registerUpdater)
        if (auto registered = steps.registerUpdater(app); !registered)
            // "plugin" for the update facility: the line is kept as the people and tools reading these logs know it.
            logLine("updater plugin failed to initialise: " + registered.error());

    if (app.config().windows.empty())
        return std::unexpected(std::string("the configuration holds no window definition"));
    // A copy, so that switching to the offline page leaves the application's configuration as it
    // was.
    config::WindowConfig definition = app.config().windows.front();

    bool reachable = false;
    try {
        // Waits up to 3.5 s by default against the production probe's 3 s connect timeout, which
        // leaves a timed-out attempt half a second to report. A late or missing answer gives
        // false, like a refused connection.
        reachable = probeReachable(steps.probe, steps.probeWaitLimit);
    } catch (const std::system_error& error) {
        threadSpawnFailed(error);
    }
    if (!reachable) definition.url = fallbackPage;

    auto builder = app.windowBuilder(definition);
    if (!builder) return std::unexpected(builder.error().message);
    builder->initializationScript(std::string(navigation::linkTargetScript));
    builder->navigationPolicy(mainWindowPolicy(app.handle()));
    if (auto window = builder->build(); !window) return std::unexpected(window.error().message);

    // Reached only once the window is built; an empty function skips the step.
    if (steps.scheduleUpdateCheck) {
        try {
            steps.scheduleUpdateCheck(app.handle());
        } catch (const std::system_error& error) {
            threadSpawnFailed(error);
        }
    }
    return {};
}

}  // namespace kavora
