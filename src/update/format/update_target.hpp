#pragma once
// The system a build updates: what it asks the endpoint for, which manifest keys name its package and which
// package kinds it can install.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/format/package_kind.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

struct UpdateTarget {
    std::string_view systemName;       // "Windows", "Linux", as messages name the build
    std::string_view operatingSystem;  // "{{target}}" of the request, and the first part of the platform keys
    std::string_view architecture;     // "{{arch}}"
    std::string_view installerKind;    // "{{bundle_type}}", and the last part of the preferred platform key
    std::span<const std::string_view> installerKinds;  // the kinds an installer of this system may record
    std::span<const PackageKind> installableKinds;
    std::string_view installableText;  // what the build installs, as the refusal of another kind says it
};

// The Windows program: NSIS installers, MSI packages and zip archives holding one of them.
extern const UpdateTarget windowsTarget;
// The Linux program: Debian packages.
extern const UpdateTarget linuxTarget;

// The target of this build (the build picks the source that defines it).
const UpdateTarget& buildTarget();

// `target` asking for the installer kind `recorded` (what the installer of this copy recorded,
// platform::recordedInstallerKind) when it is one of target.installerKinds; otherwise `target` as it is (no
// record: a copy that no installer put in place keeps the build's default kind).
UpdateTarget targetForRecordedKind(const UpdateTarget& target, const std::optional<std::string>& recorded);

// The manifest keys that name the target's package, preferred first: "<os>-<arch>-<kind>", then "<os>-<arch>"
// ("windows-x86_64-nsis", "windows-x86_64"; "linux-x86_64-deb", "linux-x86_64").
std::vector<std::string> platformKeys(const UpdateTarget& target);

// The kind of `package` (recognisePackage) when `target` can install it. Errors: UnknownPackageFormat (from
// recognisePackage), UnsupportedPackageKind ("received <the kind's description>; this <systemName> build
// installs <installableText>"); nothing is written or started..
std::expected<PackageKind, UpdateError> installableKind(std::span<const std::uint8_t> package,
                                                        const UpdateTarget& target);

}  // namespace kavora::update
