#include "config/app_config.hpp"
#include "main/reachability_probe.hpp"
#include "main/setup_main_window.hpp"

namespace kavora {

SetupSteps productionSetupSteps() {
    SetupSteps steps;
    steps.probe = [](std::promise<bool> answer) {
        runReachabilityProbe({config::appConfig().serviceHost, 443, std::chrono::seconds(3)}, std::move(answer));
    };
    return steps;
}

}  // namespace kavora
