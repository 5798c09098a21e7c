#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/app_config.hpp"
#include "log/log.hpp"
#include "platform/executable_path.hpp"
#include "platform/replace_process.hpp"
#include "platform/run_program.hpp"
#include "update/install/install.hpp"
#include "update/install/package_installer_command.hpp"
#include "update/install/temp_folder.hpp"

namespace kavora::update {
namespace {

// pkexec's own exit statuses: the person dismissed the dialog; no authorisation (refused, no administrator, no
// authentication agent) or pkexec failed.
constexpr int pkexecDismissed = 126;
constexpr int pkexecNotAuthorised = 127;
// The helper's refusal of a package (src/install_helper).
constexpr int helperRefused = 3;
constexpr std::string_view helperPrefix = "kavora-install-update: ";

// Removes the updater folder when the installation has ended, whatever its outcome.
struct FolderRemoval {
    std::filesystem::path folder;
    explicit FolderRemoval(std::filesystem::path path) : folder(std::move(path)) {}
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;
    ~FolderRemoval() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::string lastLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    const std::size_t start = text.rfind('\n');
    return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

UpdateError installerFailure(const platform::ProgramEnd& end, const AvailableUpdate& update) {
    const std::string said = lastLine(end.errorOutput);
    const std::string byHand = "; to install it by hand, download " + update.downloadUrl;
    if (end.exited && end.status == pkexecDismissed)
        return {UpdateErrorKind::InstallationDeclined,
                "the request to install was dismissed; the update is offered again in a day"};
    if (end.exited && end.status == pkexecNotAuthorised)
        return {UpdateErrorKind::InstallationDeclined,
                "the installation was not authorised (" + (said.empty() ? "no reason given" : said) + ")" + byHand};
    if (said.starts_with(helperPrefix)) {
        const auto kind = end.exited && end.status == helperRefused ? UpdateErrorKind::InstallationRefused
                                                                    : UpdateErrorKind::InstallationFailed;
        return {kind, "the installer helper " + said.substr(helperPrefix.size())};
    }
    std::string message = "the package installer ended with " + std::string(end.exited ? "exit status " : "signal ") +
                          std::to_string(end.status);
    if (!said.empty()) message += " (" + said + ")";
    return {UpdateErrorKind::InstallationFailed, message + byHand};
}

}  // namespace

std::expected<void, UpdateError> installPackage(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    const auto file = prepareDebianPackage(update, package);
    if (!file) return std::unexpected(file.error());
    std::expected<platform::ProgramEnd, std::string> ended;
    const DebianPackageFields offered{config::appConfig().packageName, update.version,
                                      std::string(debianArchitecture())};
    const std::vector<std::string> installer = packageInstallerCommand(*file, update.signature, offered);
    {
        // Gone before anything else happens, the start of the new program included.
        const FolderRemoval removal{file->parent_path()};
        // The window stays while the person answers and while the package installs.
        ended = platform::runProgram(installer);
    }
    if (!ended)
        return std::unexpected(UpdateError{UpdateErrorKind::InstallerStartFailure,
                                           "could not start the package installer " + installer.front() + ": " +
                                               ended.error() + "; install Debian's pkexec package, or install " +
                                               "the update from " + update.downloadUrl + " by hand"});
    if (!ended->exited || ended->status != 0) return std::unexpected(installerFailure(*ended, update));

    // Started again from where the package put the program: the path found at start, not the file that ran.
    std::filesystem::path program = update.program;
    if (program.empty())
        if (auto running = platform::executablePath()) program = *running;
    std::vector<std::string> restart = update.processArguments;
    if (restart.empty()) restart.emplace_back();
    restart.front() = pathText(program);
    if (update.endThen)
        update.endThen([restart] {
            const std::string failure = platform::replaceProcess(restart);
            logLine("the update is installed, but " + restart.front() + " could not be started: " + failure +
                    "; start it again from the menu");
        });
    return {};
}

}  // namespace kavora::update
