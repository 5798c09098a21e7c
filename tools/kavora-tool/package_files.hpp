#pragma once
// Release package files, checked and signed as the updater will meet them, read in pieces so that the tool's
// memory stays the same whatever a file's size.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "command.hpp"
#include "files.hpp"
#include "update/format/minisign.hpp"
#include "update/format/package_kind.hpp"

namespace kavora::tool {

// The most of a package file the release commands read. A release package is tens of megabytes, and the updater
// holds a whole one in memory while it downloads and checks it: 4 GiB leaves room for any real one, while a file
// that claims terabytes (a sparse file, a wrong name) is refused at once instead of being hashed for hours.
inline constexpr std::uint64_t packageFileLimit = std::uint64_t{4} << 30;
// A signature over the bytes themselves (minisign's legacy "Ed" form) is checked over all of them at once, so
// such a package is read into memory, up to this much. A prehashed signature, the only kind `sign` makes, needs
// only the digest, which is taken piece by piece.
inline constexpr std::uint64_t wholeBytesSignatureLimit = std::uint64_t{1} << 30;

// The digest a prehashed signature of the package `file` signs. Errors: those of openInputFile with
// packageFileLimit, and a plain failure when reading fails.
inline std::expected<update::PackageDigest, Failure> digestPackageFile(const std::filesystem::path& file) {
    auto opened = openInputFile(file, packageFileLimit, "release package");
    if (!opened) return std::unexpected(opened.error());
    update::PackageDigester digester;
    const auto read = readInPieces(file, *opened, packageFileLimit, "release package", [&](std::string_view piece) {
        digester.add(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    });
    if (!read) return std::unexpected(read.error());
    return digester.finish();
}

// Checks the package `file` against `signatureText` and `keyText` (both base64-wrapped) as
// update::verifyPackageSignature checks a downloaded package, with the same errors in the same order (the inner
// result). The outer error is a file that cannot be read: those of openInputFile with packageFileLimit, and for a
// signature over the bytes themselves a file larger than wholeBytesSignatureLimit.
inline std::expected<std::expected<void, update::UpdateError>, Failure> verifyPackageFile(
    const std::filesystem::path& file, const std::string& signatureText, const std::string& keyText) {
    const update::PackageSignature signature = update::readPackageSignature(signatureText);
    if (update::signsPackageDigest(signature)) {
        const auto digest = digestPackageFile(file);
        if (!digest) return std::unexpected(digest.error());
        return update::verifyPackageSignature({}, signature, keyText, &*digest);
    }
    auto opened = openInputFile(file, packageFileLimit, "release package");
    if (!opened) return std::unexpected(opened.error());
    // Every check before the one over the bytes needs none of them: a key or signature that fails one of those is
    // reported without reading the file.
    if (auto early = update::verifyPackageSignature({}, signature, keyText);
        !early && early.error().message != update::signatureVerificationFailed)
        return early;
    if (opened->size > wholeBytesSignatureLimit)
        return usageError(file.string() + " is larger than " + sizeText(wholeBytesSignatureLimit) +
                          ", more than a signature over the bytes themselves is checked for (it needs them all in "
                          "memory at once); sign the package with kavora-tool sign, whose prehashed signature "
                          "needs no such limit");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened->size));
    if (auto read = readInPieces(file, *opened, wholeBytesSignatureLimit, "package with a signature over its bytes",
                                 [&](std::string_view piece) { bytes += piece; });
        !read)
        return std::unexpected(read.error());
    return update::verifyPackageSignature(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                          signature, keyText);
}

// The installer kind a program records for a package of `kind` ("nsis", "msi", "deb"); "" for a zip archive,
// which holds an installer of either kind and so names none.
inline std::string_view installerKindOf(update::PackageKind kind) {
    switch (kind) {
        case update::PackageKind::Nsis:
            return "nsis";
        case update::PackageKind::Msi:
            return "msi";
        case update::PackageKind::Deb:
            return "deb";
        case update::PackageKind::Zip:
            break;
    }
    return "";
}

// The kind of the package `file`, from its leading bytes as the update judges them. Errors: those of
// openInputFile with packageFileLimit (usage errors), and a plain failure, "<file>: " followed by why the update
// would refuse it, for a file of no kind it knows.
inline std::expected<update::PackageKind, Failure> packageKindOf(const std::filesystem::path& file) {
    auto opened = openInputFile(file, packageFileLimit, "release package");
    if (!opened) return std::unexpected(opened.error());
    std::array<char, 512> head{};
    opened->in.read(head.data(), head.size());
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(head.data()), static_cast<std::size_t>(opened->in.gcount()));
    const auto kind = update::recognisePackage(bytes);
    if (!kind) return std::unexpected(Failure(file.string() + ": " + kind.error().message));
    return *kind;
}

}  // namespace kavora::tool
