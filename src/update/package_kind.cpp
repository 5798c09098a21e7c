#include "update/package_kind.hpp"

#include <algorithm>

namespace kavora::update {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    // The size test comes first, since first() must not be asked for more bytes than there are: 3
    // bytes never match a prefix of 4.
    return bytes.size() >= prefix.size() && std::ranges::equal(bytes.first(prefix.size()), prefix);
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
        } else if (startsWith(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
            return PackageKind::Msi;
        }
    }
    return std::unexpected(UpdateError{UpdateErrorKind::UnknownPackageFormat, "invalid updater binary format"});
}

}  // namespace kavora::update
