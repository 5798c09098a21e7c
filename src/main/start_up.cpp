#include "main/start_up.hpp"

#include <cstdio>
#include <cstdlib>

#include "config/app_config.hpp"
#include "main/fatal.hpp"
#include "permissions/permission_table.hpp"
#include "shell/facilities/dialog_facility.hpp"
#include "shell/facilities/opener_facility.hpp"
#include "shell/facilities/window_state_facility.hpp"

namespace kavora {

void runShell(StartUpParts parts) {
    const config::AppConfig& config = config::appConfig();
    SetupSteps steps = std::move(parts.setup);
    shell::ApplicationBuilder builder(std::move(parts.backend));
    builder.facility(shell::makeOpenerFacility())
        .facility(shell::makeDialogFacility())
        .facility(shell::makeWindowStateFacility())
        .setup([steps](shell::Application& app) { return startMainWindowSetup(app, steps); })
        .pageServer(std::move(parts.pages));
    auto app = builder.build(config, permissions::pagePermissionTable());
    if (!app) fatalExit("error while running " + config.productName + ": " + app.error().message());

    const int status = (*app)->run();
    if (const auto& error = (*app)->setupError())
        fatalExit("Failed to setup app: error encountered during setup hook: " + *error);
    std::fflush(stdout);
    std::fflush(stderr);
    // An installed update: the program starts again as its new version, once the close has kept what it keeps.
    if (status == 0)
        if (const auto afterLoop = (*app)->afterLoop()) afterLoop();
    // Threads of the shell (the probe, the update check) are never joined: end without waiting for them.
    std::_Exit(status);
}

}  // namespace kavora
