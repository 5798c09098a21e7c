// The KAVORA desktop shell. The command line has no meaning of its own; it is only handed on to an update
// installer.

#include "main/start_up.hpp"
#include "pages/page_server.hpp"
#include "platform/process_arguments.hpp"
#include "shell/backend.hpp"

int main(int argc, char** argv) {
    kavora::runShell({
        .backend = kavora::shell::createPlatformBackend(),
        .pages = [](std::string_view request,
                    std::string_view origin) { return kavora::pages::servePageRequest(request, origin); },
        .setup = kavora::productionSetupSteps(kavora::platform::processArguments(argc, argv)),
    });
}
