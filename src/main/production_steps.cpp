// The set-up steps of the program itself: the probe of the service host, the update facility of the built-in
// configuration, and the update check eight seconds after the window opened.

#include "config/app_config.hpp"
#include "main/fatal.hpp"
#include "main/reachability_probe.hpp"
#include "main/setup_main_window.hpp"
#include "platform/executable_path.hpp"
#include "platform/installer_record.hpp"
#include "update/flow/check.hpp"
#include "update/flow/fetch_and_install.hpp"
#include "update/flow/startup_check.hpp"

namespace kavora {
namespace {

// Holds the updater settings for the rest of the program (looked up through the application handle).
class UpdaterFacility final : public shell::Facility {
public:
    std::string_view name() const override { return "updater"; }
    std::expected<void, std::string> onRegister(shell::Application& app) override {
        auto settings = update::registerUpdaterFacility(app.config());
        if (!settings) return std::unexpected(settings.error().message);
        app.manage(std::make_shared<const update::UpdaterSettings>(std::move(*settings)));
        return {};
    }
};

}  // namespace

SetupSteps productionSetupSteps(std::vector<std::string> processArguments) {
    SetupSteps steps;
    // Found now, while it is certainly the file that runs: an update may replace it.
    std::filesystem::path program;
    if (auto found = platform::executablePath()) program = std::move(*found);
    steps.registerUpdater = [](shell::Application& app) -> std::expected<void, std::string> {
        if (auto registered = app.registerFacility(std::make_unique<UpdaterFacility>()); !registered)
            return std::unexpected(registered.error().message());
        return {};
    };
    steps.probe = [](std::promise<bool> answer) {
        runReachabilityProbe({config::appConfig().serviceHost, 443, std::chrono::seconds(3)}, std::move(answer));
    };
    steps.scheduleUpdateCheck = [processArguments, program](shell::AppHandle handle) {
        const config::AppConfig& config = config::appConfig();
        update::StartupUpdateCheck check;
        if (const auto settings = handle.state<update::UpdaterSettings>()) check.settings = *settings;
        check.applicationName = config.productName;
        check.currentVersion = update::parseVersion(config.version).value();  // checked when the program was built
        check.processArguments = processArguments;
        // Windows, before its installer starts: the windows disappear (waited for, briefly); the process ends
        // right after and the system takes back everything else. Linux keeps its window while it installs, and
        // ends as a close does to start again (endThen).
        check.exitHook = [handle] { handle.hideAllWindows(); };
        // The installer could not be started: the shell goes on as it was.
        check.resumeHook = [handle] { handle.showAllWindows(); };
        // Each installer records its kind: a copy installed from the MSI package asks for the MSI package.
        check.target =
            update::targetForRecordedKind(update::buildTarget(), platform::recordedInstallerKind(config.identifier));
        check.install = update::fetchAndInstallUpdate;
        check.program = program;
        check.endThen = [handle](std::function<void()> afterLoop) { handle.endThen(std::move(afterLoop)); };
        if (auto record = update::declinedReleaseFileFor(config.identifier)) check.declinedRecord = std::move(*record);
        auto scheduled = update::scheduleStartupUpdateCheck(
            std::move(check), [handle](std::function<void()> task) { handle.spawnTask(std::move(task)); });
        if (!scheduled) fatalExit(scheduled.error());
    };
    return steps;
}

}  // namespace kavora
