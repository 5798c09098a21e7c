// update-install-chain: runs the installation of a downloaded package the way the shell does, so that a test
// can watch the process end.
//
// usage: update-install-chain PACKAGE SIGNATURE PUBLIC_KEY HOOK_MARKER EXIT_MARKER [ARGUMENT...]
//   PACKAGE is a file, or an https URL that the package is downloaded from first, trusting the CA file named by
//   the environment variable KAVORA_TEST_CA_FILE. SIGNATURE and PUBLIC_KEY are files holding the base64 texts of
//   the manifest and of the settings.
//   HOOK_MARKER is created by the exit hook; EXIT_MARKER would be created by the normal exit path.
// Linux: once the package installer (the recorder, tests/support/package-installer-recorder) has installed the
// package, the chain becomes the program again at once, as the shell does after its loop has ended. Prints the
// error and exits with 3 when a step failed; exits with 0 when it could not start again.
//
// usage: update-install-chain --restarted [ARGUMENT...]
//   what the program is started again with after the installer: writes its arguments, one a line, to the file
//   named by the environment variable KAVORA_TEST_RESTART_RECORD.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "update/install/install.hpp"
#include "update/transport/download.hpp"

namespace {

std::string readAll(const char* file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// Written when the program ends through the normal exit path (static destructors), as the window-state file is.
struct NormalExitMarker {
    std::string file;
    ~NormalExitMarker() { std::ofstream(file) << "normal exit\n"; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--restarted") {
        std::ofstream record(std::getenv("KAVORA_TEST_RESTART_RECORD"));
        for (int i = 1; i < argc; ++i) record << argv[i] << "\n";
        return 0;
    }
    if (argc < 6) {
        std::cerr << "usage: update-install-chain PACKAGE SIGNATURE PUBLIC_KEY HOOK_MARKER EXIT_MARKER [ARGUMENT...]\n";
        return 2;
    }
    static NormalExitMarker exitMarker{argv[5]};
    const std::string source = argv[1];

    kavora::update::AvailableUpdate update;
    update.version = "5.8.0";
    update.currentVersion = "5.7.0";
    update.applicationName = "KAVORA";
    update.signature = readAll(argv[2]);
    update.settings.publicKey = readAll(argv[3]);
    update.processArguments = {argv[0]};
    for (int i = 6; i < argc; ++i) update.processArguments.emplace_back(argv[i]);
    const std::string hookMarker = argv[4];
    update.exitHook = [hookMarker] { std::ofstream(hookMarker) << "hidden\n"; };
    update.endThen = [hookMarker](const std::function<void()>& afterLoop) {
        std::ofstream(hookMarker) << "ended\n";
        afterLoop();
    };

    const auto signature = kavora::update::readPackageSignature(update.signature);
    std::expected<void, kavora::update::UpdateError> error;
    if (source.starts_with("https://")) {
        update.downloadUrl = source;
        // What fetchAndInstallUpdate does, with the test CA for the download.
        const char* caFile = std::getenv("KAVORA_TEST_CA_FILE");
        const auto package = kavora::update::downloadPackage(update, {}, {}, {.caFile = caFile ? caFile : ""});
        error = package ? kavora::update::verifyAndInstallUpdate(update, signature, *package)
                        : std::unexpected(package.error());
    } else {
        const std::string package = readAll(source.c_str());
        error = kavora::update::verifyAndInstallUpdate(update, signature,
                                                       std::vector<std::uint8_t>(package.begin(), package.end()));
    }
    if (error) return 0;
    std::cout << error.error().message << "\n";
    return 3;
}
