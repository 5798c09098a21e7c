#include "update/format/package_kind.hpp"

#include <algorithm>
#include <string_view>

namespace kavora::update {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::ranges::equal(bytes.first(prefix.size()), prefix);
}

// The name field of an ar member header (16 bytes, after the 8-byte global header) holds "debian-binary".
bool isDebianPackage(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view magic = "!<arch>\n";
    constexpr std::string_view member = "debian-binary";
    constexpr std::size_t nameField = 16;
    if (bytes.size() < magic.size() + nameField) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), magic.size() + nameField);
    if (!text.starts_with(magic)) return false;
    std::string_view name = text.substr(magic.size());
    if (!name.starts_with(member)) return false;
    name.remove_prefix(member.size());
    if (name.starts_with('/')) name.remove_prefix(1);  // the GNU form ends names with a slash
    return name.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

std::expected<PackageKind, UpdateError> recognisePackage(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2) {
        if (startsWith(bytes, {0x50, 0x4B})) {
            if (startsWith(bytes, {0x50, 0x4B, 0x03, 0x04}) || startsWith(bytes, {0x50, 0x4B, 0x05, 0x06}) ||
                startsWith(bytes, {0x50, 0x4B, 0x07, 0x08}) ||
                startsWith(bytes, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
                return PackageKind::Zip;
        } else if (startsWith(bytes, {0x4D, 0x5A})) {
            return PackageKind::Nsis;
        } else if (isDebianPackage(bytes)) {
            return PackageKind::Deb;
        } else if (startsWith(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
            return PackageKind::Msi;
        }
    }
    return std::unexpected(UpdateError{UpdateErrorKind::UnknownPackageFormat, "invalid updater binary format"});
}

std::string_view packageKindDescription(PackageKind kind) {
    switch (kind) {
        case PackageKind::Zip:
            return "a zip archive (.zip)";
        case PackageKind::Nsis:
            return "an NSIS installer (.exe)";
        case PackageKind::Msi:
            return "an MSI package (.msi)";
        case PackageKind::Deb:
            return "a Debian package (.deb)";
    }
    return "an unknown package";
}

}  // namespace kavora::update
