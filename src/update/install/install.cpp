#include "update/install/install.hpp"

#include "log/log.hpp"
#include "platform/environment.hpp"
#include "platform/new_file.hpp"
#include "update/format/minisign.hpp"
#include "update/format/package_kind.hpp"
#include "update/format/update_target.hpp"
#include "update/install/temp_folder.hpp"
#include "update/install/zip_extract.hpp"

namespace kavora::update {
namespace {

// Writes `bytes` to `file`, which must not exist yet; a partly written file is removed again.
std::expected<void, UpdateError> writeNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    auto written = platform::writeNewFile(file, bytes);
    if (written) return {};
    // Only a file that could not be made is named in the message; the log learns which file it was either way.
    if (written.error().created) {
        UpdateError failure = fileSystemFailure(written.error().error);
        failure.cause = "could not write " + pathText(file);
        return std::unexpected(failure);
    }
    return std::unexpected(fileSystemFailure(written.error().error, file));
}

// The extension as Windows sees it: the text after the last dot, for a name that does not begin with it.
std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

struct FoundInstaller {
    PackageKind kind;
    std::filesystem::path path;
};

// The message is the system's reason alone; the cause names the folder.
UpdateError listingFailure(std::error_code error, const std::filesystem::path& folder) {
    UpdateError failure = fileSystemFailure(error);
    failure.cause = "could not list " + pathText(folder);
    return failure;
}

std::expected<FoundInstaller, UpdateError> findInstallerIn(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return std::unexpected(listingFailure(error, folder));
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        // Only a file can be started: a folder named setup.exe is no installer.
        if (entries->symlink_status(error).type() != std::filesystem::file_type::regular) continue;
        const std::string name = pathText(entries->path().filename());
        const std::string_view extension = extensionOf(name);
        if (extension == "exe") return FoundInstaller{PackageKind::Nsis, entries->path()};
        if (extension == "msi") return FoundInstaller{PackageKind::Msi, entries->path()};
    }
    if (error) return std::unexpected(listingFailure(error, folder));
    return std::unexpected(
        UpdateError{UpdateErrorKind::InstallerNotInArchive, "binary for the current target not found in the archive"});
}

}  // namespace

std::expected<InstallerCommand, UpdateError> prepareInstaller(const AvailableUpdate& update,
                                                              std::span<const std::uint8_t> package) {
    const auto kind = installableKind(package, windowsTarget);
    if (!kind) return std::unexpected(kind.error());
    const auto folder = createUpdaterFolder(update.applicationName, update.version);
    if (!folder) return std::unexpected(folder.error());

    FoundInstaller installer;
    if (*kind == PackageKind::Zip) {
        if (auto extracted = extractZip(package, *folder); !extracted) return std::unexpected(extracted.error());
        auto found = findInstallerIn(*folder);
        if (!found) return std::unexpected(found.error());
        installer = std::move(*found);
    } else {
        const char* extension = *kind == PackageKind::Nsis ? ".exe" : ".msi";
        installer = {*kind, *folder / (update.applicationName + "-" + update.version + "-installer" + extension)};
        if (auto written = writeNewFile(installer.path, package); !written) return std::unexpected(written.error());
    }

    const std::span<const std::string> launchArguments = update.processArguments.empty()
                                                             ? std::span<const std::string>{}
                                                             : std::span(update.processArguments).subspan(1);
    const auto& windows = update.settings.windows;
    if (installer.kind == PackageKind::Nsis) {
        InstallerCommand command =
            nsisCommand(installer.path, windows.installMode, launchArguments, windows.installerArgs);
        for (const std::string& line : command.leftOut) logLine("update " + update.version + ": " + line);
        return command;
    }
    return msiCommand(installer.path, windows.installMode, launchArguments, windows.installerArgs,
                      platform::environmentVariable("SYSTEMROOT"));
}

std::expected<std::filesystem::path, UpdateError> prepareDebianPackage(const AvailableUpdate& update,
                                                                       std::span<const std::uint8_t> package) {
    const auto kind = installableKind(package, linuxTarget);
    if (!kind) return std::unexpected(kind.error());
    const auto folder = createUpdaterFolder(update.applicationName, update.version);
    if (!folder) return std::unexpected(folder.error());
    // Absolute even under a relative TMPDIR: apt-get reads an argument as a file only when it is a path.
    auto file = std::filesystem::absolute(*folder / (update.applicationName + "_" + update.version + "_amd64.deb"));
    if (auto written = writeNewFile(file, package); !written) {
        std::error_code ignored;
        std::filesystem::remove_all(*folder, ignored);
        return std::unexpected(written.error());
    }
    return file;
}

std::expected<void, UpdateError> verifyAndInstallUpdate(const AvailableUpdate& update,
                                                        const PackageSignature& signature,
                                                        std::span<const std::uint8_t> package,
                                                        const PackageDigest* digest) {
    if (auto verified = verifyPackageSignature(package, signature, update.settings.publicKey, digest); !verified)
        return std::unexpected(std::move(verified.error()));
    return installPackage(update, package);
}

}  // namespace kavora::update
