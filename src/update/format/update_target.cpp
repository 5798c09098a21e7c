#include "update/format/update_target.hpp"

#include <algorithm>

namespace kavora::update {
namespace {

constexpr PackageKind windowsKinds[] = {PackageKind::Zip, PackageKind::Nsis, PackageKind::Msi};
constexpr PackageKind linuxKinds[] = {PackageKind::Deb};
constexpr std::string_view windowsInstallers[] = {"nsis", "msi"};
constexpr std::string_view linuxInstallers[] = {"deb"};

}  // namespace

const UpdateTarget windowsTarget{
    "Windows", "windows", "x86_64", "nsis", windowsInstallers, windowsKinds, "NSIS installers, MSI and zip packages"};
const UpdateTarget linuxTarget{"Linux", "linux", "x86_64", "deb", linuxInstallers, linuxKinds, ".deb packages"};

UpdateTarget targetForRecordedKind(const UpdateTarget& target, const std::optional<std::string>& recorded) {
    UpdateTarget chosen = target;
    if (!recorded) return chosen;
    // The target's own literal, so that the view outlives `recorded`.
    const auto known = std::ranges::find(target.installerKinds, std::string_view(*recorded));
    if (known != target.installerKinds.end()) chosen.installerKind = *known;
    return chosen;
}

std::vector<std::string> platformKeys(const UpdateTarget& target) {
    const std::string platform = std::string(target.operatingSystem) + "-" + std::string(target.architecture);
    return {platform + "-" + std::string(target.installerKind), platform};
}

std::expected<PackageKind, UpdateError> installableKind(std::span<const std::uint8_t> package,
                                                        const UpdateTarget& target) {
    const auto kind = recognisePackage(package);
    if (!kind) return kind;
    if (std::ranges::find(target.installableKinds, *kind) != target.installableKinds.end()) return kind;
    return std::unexpected(UpdateError{UpdateErrorKind::UnsupportedPackageKind,
                                       "received " + std::string(packageKindDescription(*kind)) + "; this " +
                                           std::string(target.systemName) + " build installs " +
                                           std::string(target.installableText)});
}

}  // namespace kavora::update
