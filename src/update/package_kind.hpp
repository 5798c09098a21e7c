#pragma once
// What kind of Windows release package a verified download is, judged by its leading bytes.

#include <cstdint>
#include <expected>
#include <span>

#include "update/update_types.hpp"

namespace kavora::update {

enum class PackageKind {
    Zip,   // a zip archive holding the installer
    Nsis,  // an executable installer ("MZ")
    Msi,   // a Windows Installer package (a compound file)
};

// Zip: "PK" followed by 03 04, 05 06 or 07 08, or the spanned-archive marker "PK00PK" 03 04; any other "PK"
// start is unknown. NSIS: "MZ". MSI: D0 CF 11 E0 A1 B1 1A E1. Error: UnknownPackageFormat,
// "invalid updater binary format", for everything else, including packages shorter than 2 bytes.
std::expected<PackageKind, UpdateError> recognisePackage(std::span<const std::uint8_t> bytes);

}  // namespace kavora::update
