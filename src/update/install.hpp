#pragma once
// Installing a verified release package: recognise it, write it into a fresh temporary folder, start the
// installer and end the shell. The Windows build starts the release's own installer; the Linux build hands a
// Debian package to the system's package installer.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>

#include "update/installer_command_line.hpp"
#include "update/minisign.hpp"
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
// UnsupportedPackageKind (an NSIS, MSI or zip package: nothing is written), FileSystemFailure. A partly written
// file is removed; the folder stays.
std::expected<std::filesystem::path, UpdateError> prepareDebianPackage(const AvailableUpdate& update,
                                                                       std::span<const std::uint8_t> package);

// Installs the package the way this build does, then ends the process with exit code 0 (the shell's normal exit
// steps do not run; `update.exitHook` runs first).
// Windows: prepareInstaller, then the installer is started and the process ends; the installer starts the new
// version with update.processArguments. Error InstallerStartFailure when the system would not start it (the
// exit hook has run then): "could not start the installer <file>: <the system's reason>; the update is tried
// again at the next start (if this keeps happening, install the release by hand)".
// Linux: prepareDebianPackage, then packageInstallerCommand is started (platform::startInstallerThenRestart),
// which starts the program again with update.processArguments once it has ended; the process ends only if the
// installer was started. Error InstallerStartFailure when it could not be: "could not start the package
// installer <program>: <the system's reason>; install Debian's pkexec package, or install <file> by hand".
// Returns only with the error of a step before the process would end.
UpdateError installPackage(const AvailableUpdate& update, std::span<const std::uint8_t> package);

// The steps after the download: verifyPackageSignature against update.settings.publicKey (with `digest`, the
// package's digest computed as it arrived, when given), then installPackage. Returns only with the error of the
// first step that failed.
UpdateError verifyAndInstallUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> package,
                                   const PackageDigest* digest = nullptr);

}  // namespace kavora::update
