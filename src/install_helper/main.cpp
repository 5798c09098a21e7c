// kavora-install-update: installs an update of the program, as root, started by pkexec under the program's own
// polkit action. Usage: kavora-install-update PACKAGE SIGNATURE NAME VERSION ARCHITECTURE.
// Exit status 0 when apt-get installed the package; otherwise one line on standard error says why, and the status
// is 2 (usage), 3 (the package was refused: nothing was installed) or 4 (apt-get failed).

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "install_helper/install_update.hpp"

// Fixed by the build. A test build (KAVORA_INSTALL_HELPER_FOR_TESTS, never the packaged program) takes the work
// folder and apt-get from its environment and runs without root.
#ifndef KAVORA_INSTALL_HELPER_WORK_PARENT
#error "KAVORA_INSTALL_HELPER_WORK_PARENT must name root's folder for update copies"
#endif
#ifndef KAVORA_DEBIAN_ARCHITECTURE
#error "KAVORA_DEBIAN_ARCHITECTURE must name the build's Debian architecture"
#endif

namespace {

constexpr std::uint64_t largestPackage = 1024ULL * 1024 * 1024;

[[noreturn]] void end(kavora::install_helper::HelperStatus status, const std::string& message) {
    std::fprintf(stderr, "kavora-install-update: %s\n", message.c_str());
    std::exit(static_cast<int>(status));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavora::install_helper;
    umask(077);
    const kavora::config::AppConfig& config = kavora::config::appConfig();
    HelperSetup setup{.workParent = KAVORA_INSTALL_HELPER_WORK_PARENT,
                      .aptGet = "/usr/bin/apt-get",
                      .dpkgDeb = "/usr/bin/dpkg-deb",
                      .publicKey = config.updater.updatePublicKey,
                      .packageName = config.packageName,
                      .architecture = KAVORA_DEBIAN_ARCHITECTURE,
                      .sizeLimit = largestPackage};
#ifdef KAVORA_INSTALL_HELPER_FOR_TESTS
    const char* work = std::getenv("KAVORA_TEST_HELPER_WORK");
    const char* apt = std::getenv("KAVORA_TEST_APT");
    if (!work || !apt) end(HelperStatus::Usage, "this test build needs KAVORA_TEST_HELPER_WORK and KAVORA_TEST_APT");
    setup.workParent = work;
    setup.aptGet = apt;
#else
    if (geteuid() != 0) end(HelperStatus::Usage, "must run as root, through pkexec");
#endif
    // apt-get and dpkg find their helpers on a known path, whatever the caller's environment held.
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    setenv("DEBIAN_FRONTEND", "noninteractive", 1);

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto request = parseHelperArguments(arguments, setup);
    if (!request) end(request.error().status, request.error().message);
    if (auto installed = installUpdate(*request, setup); !installed)
        end(installed.error().status, installed.error().message);
    return 0;
}
