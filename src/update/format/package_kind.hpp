#pragma once
// What kind of release package a verified download is, judged by its leading bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "update/update_types.hpp"

namespace kavora::update {

enum class PackageKind {
    Zip,   // a zip archive holding the installer
    Nsis,  // an executable installer ("MZ")
    Msi,   // a Windows Installer package (a compound file)
    Deb,   // a Debian binary package
};

// Zip: "PK" followed by 03 04, 05 06 or 07 08, or the spanned-archive marker "PK00PK" 03 04; any other "PK"
// start is unknown. NSIS: "MZ". MSI: D0 CF 11 E0 A1 B1 1A E1. Deb: an ar archive ("!<arch>\n") whose first
// member's name field is "debian-binary", padded with blanks (or ended by '/' and then blanks). Error:
// UnknownPackageFormat, "invalid updater binary format", for everything else, including packages shorter than
// 2 bytes, an ar archive with another first member and one whose first member header is cut short.
std::expected<PackageKind, UpdateError> recognisePackage(std::span<const std::uint8_t> bytes);

// How messages name a kind: "an NSIS installer (.exe)", "an MSI package (.msi)", "a zip archive (.zip)",
// "a Debian package (.deb)".
std::string_view packageKindDescription(PackageKind kind);

}  // namespace kavora::update
