// The KAVORA desktop shell. The command line has no meaning of its own; it is only handed on to an update
// installer.

#include "main/start_up.hpp"
#include "shell/backend.hpp"

int main() {
    kavora::runShell({
        .backend = kavora::shell::createPlatformBackend(),
        .pages = {},
        .setup = kavora::productionSetupSteps(),
    });
}
