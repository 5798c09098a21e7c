#pragma once
// Installing a verified release package: recognise it, write its installer into a fresh temporary folder,
// start the installer and end the shell.

#include <cstdint>
#include <expected>
#include <span>

#include "update/installer_command_line.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// Everything before the launch: recognises the package; for an NSIS or MSI package writes it to
// "<applicationName>-<version>-installer.exe" (".msi") in a fresh folder "<applicationName>-<version>-updater-XXXXXX"
// of the system temporary folder; for a zip archive extracts it into that folder and takes the first top-level
// entry, in the folder's listing order, whose extension is exactly "exe" or "msi". Returns the command that
// starts the installer, made from update.processArguments (without the program path) and the Windows settings.
// Errors: UnknownPackageFormat, ArchiveFailure, InstallerNotInArchive, FileSystemFailure. A partly written
// installer file is removed; the folder and extracted files stay.
std::expected<InstallerCommand, UpdateError> prepareInstaller(const AvailableUpdate& update,
                                                              std::span<const std::uint8_t> package);

// Runs `exitHook` (when set), starts the installer and ends the process with exit code 0 whether or not the
// installer could be started. The shell's normal exit steps do not run.
[[noreturn]] void launchInstallerAndExit(const ExitHook& exitHook, const InstallerCommand& command);

// prepareInstaller, then launchInstallerAndExit. Returns only with the error of a step before the launch.
UpdateError installPackage(const AvailableUpdate& update, std::span<const std::uint8_t> package);

// The steps after the download: verifyPackageSignature against update.settings.publicKey, then installPackage.
// Returns only with the error of the first step that failed.
UpdateError verifyAndInstallUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> package);

}  // namespace kavora::update
