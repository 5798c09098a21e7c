#pragma once
// Installing a verified release package: recognise it, write it into a fresh temporary folder and start the
// installer. The Windows build starts the release's own installer and ends the shell; the Linux build hands a
// Debian package to its installer helper through pkexec and starts again once it is installed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "update/format/minisign.hpp"
#include "update/install/installer_command_line.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// Everything before the Windows launch: recognises the package; for an NSIS or MSI package writes it to
// "<applicationName>-<version>-installer.exe" (".msi") in a fresh folder "<applicationName>-<version>-updater-XXXXXX"
// of the system temporary folder; for a zip archive extracts it into that folder and takes the first top-level
// entry, in the folder's listing order, whose extension is exactly "exe" or "msi". Returns the command that
// starts the installer, made from update.processArguments (without the program path) and the Windows settings;
// a launch argument that the NSIS installer cannot carry (nsisRefusal) is left out, each with a log line
// "update <version>: launch argument <n> is left out ...".
// Errors: UnknownPackageFormat, UnsupportedPackageKind (a Debian package: nothing is written), ArchiveFailure,
// InstallerNotInArchive, FileSystemFailure. A partly written installer file is removed; the folder and
// extracted files stay.
std::expected<InstallerCommand, UpdateError> prepareInstaller(const AvailableUpdate& update,
                                                              std::span<const std::uint8_t> package);

// Everything before the Linux hand-over: makes sure the package is a Debian package and writes it to
// "<applicationName>_<version>_amd64.deb" in a fresh folder "<applicationName>-<version>-updater-XXXXXX" of the
// system temporary folder. Returns the file's absolute path. Errors: UnknownPackageFormat,
// UnsupportedPackageKind (an NSIS, MSI or zip package: nothing is written), FileSystemFailure. When the file
// cannot be written the folder is removed again.
std::expected<std::filesystem::path, UpdateError> prepareDebianPackage(const AvailableUpdate& update,
                                                                       std::span<const std::uint8_t> package);

// Installs the package the way this build does.
// Windows: prepareInstaller, then `update.exitHook` runs and the installer is started, and the process ends with
// exit code 0 (the shell's normal exit steps do not run); the installer starts the new version with
// update.processArguments. Error InstallerStartFailure when the system would not start it (the exit hook has run
// then): "could not start the installer <file>: <the system's reason>; the update is tried again at the next start
// (if this keeps happening, install the release by hand)"; otherwise returns only with the error of a step before.
// Linux: prepareDebianPackage, then packageInstallerCommand runs (pkexec and the installer helper) while the
// program goes on, and the call waits for it to end; the updater folder is removed then, whatever happened.
// When it installed the package, update.endThen ends the program as a close does and then starts update.program
// with update.processArguments (the program's own path replaced) in its place, and the call returns success.
// Errors: InstallerStartFailure when pkexec could not be started ("could not start the package installer
// <program>: <reason>; install Debian's pkexec package, or install the update from <url> by hand");
// InstallationDeclined when pkexec ended with 126 (dismissed) or 127 (not authorised, no authentication agent);
// InstallationRefused when the helper refused the package (status 3); InstallationFailed otherwise. Each message
// is one line saying what happened.
std::expected<void, UpdateError> installPackage(const AvailableUpdate& update, std::span<const std::uint8_t> package);

// The steps after the download: verifyPackageSignature of `signature` (update.signature as readPackageSignature
// read it) against update.settings.publicKey (with `digest`, the package's digest computed as it arrived, when
// given), then installPackage. Returns the error of the first step that failed.
std::expected<void, UpdateError> verifyAndInstallUpdate(const AvailableUpdate& update,
                                                        const PackageSignature& signature,
                                                        std::span<const std::uint8_t> package,
                                                        const PackageDigest* digest = nullptr);

}  // namespace kavora::update
