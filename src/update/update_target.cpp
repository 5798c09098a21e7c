/*
 * Describes what the Windows and Linux builds install and holds a package against that: the kind
 * recognised from its bytes must be in the target's list.
 */
#include "update/update_target.hpp"

#include <algorithm>

namespace kavora::update {
namespace {

constexpr PackageKind windowsKinds[] = {PackageKind::Zip, PackageKind::Nsis, PackageKind::Msi};
constexpr PackageKind linuxKinds[] = {PackageKind::Deb};

}  // namespace

// The last text is quoted when a package is refused, so it has to change together with the list of
// kinds before it.
const UpdateTarget windowsTarget{"Windows", "windows",    "x86_64",
                                 "nsis",    windowsKinds, "NSIS installers, MSI and zip packages"};
const UpdateTarget linuxTarget{"Linux", "linux", "x86_64", "deb", linuxKinds, ".deb packages"};

// The more specific key comes first: linuxTarget gives "linux-x86_64-deb", then "linux-x86_64".
std::vector<std::string> platformKeys(const UpdateTarget& target) {
    const std::string platform = std::string(target.operatingSystem) + "-" + std::string(target.architecture);
    return {platform + "-" + std::string(target.installerKind), platform};
}

std::expected<PackageKind, UpdateError> installableKind(std::span<const std::uint8_t> package,
                                                        const UpdateTarget& target) {
    const auto kind = recognisePackage(package);
    // Unrecognised bytes keep the recogniser's own error; the refusal below is for a known kind
    // that is not listed, such as a zip package given to linuxTarget.
    if (!kind) return kind;
    if (std::ranges::find(target.installableKinds, *kind) != target.installableKinds.end()) return kind;
    return std::unexpected(UpdateError{UpdateErrorKind::UnsupportedPackageKind,
                                       "received " + std::string(packageKindDescription(*kind)) + "; this " +
                                           std::string(target.systemName) + " build installs " +
                                           std::string(target.installableText)});
}

}  // namespace kavora::update
