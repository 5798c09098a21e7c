#include "main/setup_main_window.hpp"

#include <memory>
#include <optional>
#include <system_error>
#include <thread>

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

// The main window's link-target script and navigation filter.
void withLinksAndPolicy(shell::WindowBuilder& builder, shell::AppHandle handle) {
    builder.initializationScript(std::string(navigation::linkTargetScript));
    builder.navigationPolicy(mainWindowPolicy(handle));
}

// The probe's answer within its wait limit; a thread that cannot be started ends the process.
bool probeAnswer(const SetupSteps& steps) {
    try {
        return probeReachable(steps.probe, steps.probeWaitLimit);
    } catch (const std::system_error& error) {
        threadSpawnFailed(error);
    }
}

// Steps 1-2 of set-up: the update facility, and the copy of the window definition that set-up may change.
std::expected<config::WindowConfig, std::string> prepareSetup(shell::Application& app, const SetupSteps& steps) {
    if (steps.registerUpdater)
        if (auto registered = steps.registerUpdater(app); !registered)
            // "plugin" for the update facility: the line is kept as the people and tools reading these logs know it.
            logLine("updater plugin failed to initialise: " + registered.error());
    if (app.config().windows.empty())
        return std::unexpected(std::string("the configuration holds no window definition"));
    return app.config().windows.front();
}

// The last step, once the window is there.
void scheduleUpdateCheck(shell::Application& app, const SetupSteps& steps) {
    if (!steps.scheduleUpdateCheck) return;
    try {
        steps.scheduleUpdateCheck(app.handle());
    } catch (const std::system_error& error) {
        threadSpawnFailed(error);
    }
}

// The steps after the probe's answer: the window on the service or on the offline page, then the update check.
std::expected<void, std::string> openMainWindow(shell::Application& app, config::WindowConfig definition,
                                                bool reachable, const SetupSteps& steps) {
    if (!reachable) definition.url = fallbackPage;

    auto builder = app.windowBuilder(definition);
    if (!builder) return std::unexpected(builder.error().message());
    withLinksAndPolicy(*builder, app.handle());
    if (auto window = builder->build(); !window) return std::unexpected(window.error().message());
    scheduleUpdateCheck(app, steps);
    return {};
}

}  // namespace

std::expected<void, std::string> setupMainWindow(shell::Application& app, const SetupSteps& steps) {
    auto definition = prepareSetup(app, steps);
    if (!definition) return std::unexpected(definition.error());
    const bool reachable = probeAnswer(steps);
    return openMainWindow(app, std::move(*definition), reachable, steps);
}

std::expected<void, std::string> startMainWindowSetup(shell::Application& app, const SetupSteps& steps) {
    auto definition = prepareSetup(app, steps);
    if (!definition) return std::unexpected(definition.error());
    auto builder = app.windowBuilder(*definition);
    if (!builder) return std::unexpected(builder.error().message());

    // The window and the answer meet on the main thread, in either order: making the window may run the loop
    // (a webview that is created asynchronously waits in a loop of its own), so the answer can come first.
    struct Meeting {
        bool made = false;
        std::optional<bool> reachable;
    };
    const auto meeting = std::make_shared<Meeting>();
    const auto openWhenBoth = [meeting, steps, label = definition->label,
                               serviceUrl = definition->url](shell::Application& running) {
        if (!meeting->made || !meeting->reachable) return;
        shell::Window* prepared = running.findWindow(label);
        if (!prepared) return;  // closed before it was shown: the program is ending
        running.openPrepared(*prepared, *meeting->reachable ? serviceUrl : std::string(fallbackPage));
        scheduleUpdateCheck(running, steps);
    };

    // The wait for the probe's answer is set-up's own, on a thread of its own: the event loop runs on meanwhile.
    const shell::AppHandle handle = app.handle();
    auto waitForAnswer = [handle, steps, meeting, openWhenBoth] {
        const bool reachable = probeAnswer(steps);
        handle.continueSetup([meeting, openWhenBoth, reachable](shell::Application& running) {
            meeting->reachable = reachable;
            openWhenBoth(running);
            return std::expected<void, std::string>{};
        });
    };
    try {
        std::thread(std::move(waitForAnswer)).detach();
    } catch (const std::system_error& error) {
        threadSpawnFailed(error);
    }
    // The window does not depend on the answer, only its start page does: it is made while the probe runs,
    // hidden and loading nothing, so that its webview (and the engine's processes behind it), its navigation
    // rules and its saved place are ready when the answer comes.
    withLinksAndPolicy(*builder, app.handle());
    if (auto window = builder->prepare(); !window) return std::unexpected(window.error().message());
    meeting->made = true;
    openWhenBoth(app);
    return {};
}

}  // namespace kavora
