/*
 * Takes one update from command-line texts to an installed package, putting every check before the
 * step that depends on it. Parsing first turns the five arguments into a request and pins the name
 * and architecture to the helper's set-up. The install step then works on a private copy: copy,
 * signature, package fields, apt-get, in that order, with the first failure ending the run. The
 * work folder's owner object lives through all of this, so its destructor removes the copy only
 * after apt-get has ended.
 */
#include "install_helper/install_update.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "install_helper/package_copy.hpp"
#include "platform/run_program.hpp"
#include "platform/system_error.hpp"
#include "support/file_descriptor.hpp"
#include "update/format/minisign.hpp"

namespace kavora::install_helper {
namespace {

using support::FileDescriptor;

// In bytes of base64 text. The refusal in parseHelperArguments spells the number out, so change
// both together.
constexpr std::size_t longestSignature = 4096;

// Use this only before apt-get is started: the fixed ending promises that nothing was installed.
HelperFailure refused(std::string reason) {
    return {HelperStatus::Refused, "refused the update: " + std::move(reason) + "; nothing was installed"};
}

// Checks the alphabet only: "=A=" passes here, since grouping and the place of the padding are not
// looked at. Empty text and line breaks are rejected.
bool isBase64Text(std::string_view text) {
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
              c == '='))
            return false;
    return !text.empty();
}

// The last line a program wrote, for a one-line report.
std::string lastLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // Trailing line ends are gone by now, so "a\nb\n" gives "b" and not an empty text; without any
    // line feed the whole text is the last line.
    const std::size_t start = text.rfind('\n');
    return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// The fresh work folder and the copy in it, removed when the run ends.
class WorkFolder {
public:
    static std::expected<WorkFolder, std::string> make(const std::filesystem::path& parent) {
        // An existing entry is normal after the first run; whether it is acceptable is decided
        // below, on the opened folder.
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected("could not create " + parent.string() + ": " + platform::systemErrorText(errno));
        // A symbolic link or a plain file in this place fails to open, and fstat then judges the
        // very object that was opened.
        FileDescriptor parentFolder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (parentFolder.get() < 0)
            return std::unexpected("could not open " + parent.string() + ": " + platform::systemErrorText(errno));
        struct stat status{};
        // 022 is the write permission of group and others: mode 0755 passes, 0775 leaves 020 and
        // is turned down.
        if (fstat(parentFolder.get(), &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 022) != 0)
            return std::unexpected(parent.string() + " is not a folder of the helper's own");
        std::string name = (parent / "update-XXXXXX").string();
        if (!mkdtemp(name.data()))
            return std::unexpected("could not create a folder in " + parent.string() + ": " +
                                   platform::systemErrorText(errno));
        // The path is set before the open, so that a failed open still removes the new folder
        // through the destructor.
        WorkFolder work;
        work.path_ = name;
        work.folder_ = FileDescriptor(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (work.folder_.get() < 0)
            return std::unexpected("could not open " + name + ": " + platform::systemErrorText(errno));
        return work;
    }
    // make moves the finished object into its result; a copy would be a second owner removing the
    // same folder.
    WorkFolder(WorkFolder&&) = default;
    WorkFolder& operator=(WorkFolder&&) = delete;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    // The file goes first because rmdir removes only an empty folder. Failures here are ignored.
    ~WorkFolder() {
        if (path_.empty()) return;
        if (!copyName_.empty()) unlinkat(folder_.get(), copyName_.c_str(), 0);
        rmdir(path_.c_str());
    }

    int folder() const { return folder_.get(); }
    const std::filesystem::path& path() const { return path_; }
    void holds(std::string name) { copyName_ = std::move(name); }

private:
    WorkFolder() = default;
    std::filesystem::path path_;
    FileDescriptor folder_;
    std::string copyName_;
};

}  // namespace

std::expected<HelperRequest, HelperFailure> parseHelperArguments(std::span<const std::string> arguments,
                                                                 const HelperSetup& setup) {
    if (arguments.size() != 5)
        return std::unexpected(HelperFailure{
            HelperStatus::Usage, "usage: kavora-install-update PACKAGE SIGNATURE NAME VERSION ARCHITECTURE"});
    HelperRequest request{arguments[0], arguments[1], {arguments[2], arguments[3], arguments[4]}};
    if (!request.package.is_absolute()) return std::unexpected(refused("the package path is not absolute"));
    // The length is tested first, which bounds the scan of the text.
    if (request.signature.size() > longestSignature || !isBase64Text(request.signature))
        return std::unexpected(refused("the signature is not base64 text of at most 4096 bytes"));
    if (!update::isDebianPackageName(request.offered.name) || request.offered.name != setup.packageName)
        return std::unexpected(refused("this helper installs only " + setup.packageName));
    if (!update::isDebianVersion(request.offered.version))
        return std::unexpected(refused("the offered version is not a Debian version"));
    if (!update::isDebianArchitecture(request.offered.architecture) ||
        request.offered.architecture != setup.architecture)
        return std::unexpected(refused("this helper installs only packages for " + setup.architecture));
    return request;
}

std::expected<void, HelperFailure> installUpdate(const HelperRequest& request, const HelperSetup& setup) {
    auto work = WorkFolder::make(setup.workParent);
    if (!work) return std::unexpected(HelperFailure{HelperStatus::InstallFailed, work.error()});
    const auto& offered = request.offered;
    // apt-get reads an argument as a package file only when it is a path ending in ".deb".
    const std::string copyName = offered.name + "_" + offered.version + "_" + offered.architecture + ".deb";
    // These returned bytes are what the signature is checked against; the caller's path is not
    // read again.
    const auto bytes = copyPackageWithoutLinks(request.package, work->folder(), copyName, setup.sizeLimit);
    if (!bytes) return std::unexpected(refused(bytes.error()));
    work->holds(copyName);
    const std::string copy = (work->path() / copyName).string();

    // Comes before dpkg-deb, so that an archive without a valid signature is never parsed.
    if (auto verified = update::verifyPackageSignature(*bytes, request.signature, setup.publicKey); !verified)
        return std::unexpected(refused("its signature does not verify (" + verified.error().message + ")"));

    // dpkg-deb reads the copy that dpkg will unpack, with the same code: no second reading of the archive can
    // disagree with it, and no one but root can change the copy in between.
    const std::vector<std::string> show = {setup.dpkgDeb, "--field", copy, "Package", "Version", "Architecture"};
    const auto shown = platform::runProgram(show, platform::StandardOutput::Keep);
    if (!shown) return std::unexpected(refused("could not start " + setup.dpkgDeb + ": " + shown.error()));
    if (!shown->exited || shown->status != 0)
        return std::unexpected(refused("it is not a Debian package (" + lastLine(shown->errorOutput) + ")"));
    const auto fields = update::parseDebianFields(shown->output);
    if (!fields) return std::unexpected(refused(fields.error()));
    // A valid signature does not say which release was signed: a signed 1.3.0 offered as 1.4.0 is
    // stopped here.
    if (auto same = update::checkOfferedFields(*fields, offered); !same) return std::unexpected(refused(same.error()));

    // Nobody can answer a prompt, hence --yes; --reinstall acts even when this version is already
    // installed, and "--" ends the options.
    const std::vector<std::string> install = {setup.aptGet, "install", "--yes", "--reinstall", "--", copy};
    const auto installed = platform::runProgram(install);
    if (!installed)
        return std::unexpected(
            HelperFailure{HelperStatus::InstallFailed, "could not start " + setup.aptGet + ": " + installed.error()});
    // From here apt-get may have changed the system, so the failure is not worded by refused().
    // The status is an exit status or a signal number, giving for example "exit status 100: " and
    // apt-get's last error line, or "signal 9".
    if (!installed->exited || installed->status != 0) {
        std::string why = installed->exited ? "exit status " + std::to_string(installed->status)
                                            : "signal " + std::to_string(installed->status);
        if (const std::string said = lastLine(installed->errorOutput); !said.empty()) why += ": " + said;
        return std::unexpected(
            HelperFailure{HelperStatus::InstallFailed,
                          "apt-get could not install " + offered.name + " " + offered.version + " (" + why + ")"});
    }
    return {};
}

}  // namespace kavora::install_helper
