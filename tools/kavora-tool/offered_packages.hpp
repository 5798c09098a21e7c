#pragma once
// The packages a manifest offers, checked as an update will meet them, so that a release the shell would refuse
// is caught before it is published.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command.hpp"
#include "encoding/utf8.hpp"
#include "files.hpp"
#include "key_ids.hpp"
#include "minisign_texts.hpp"
#include "package_files.hpp"
#include "update/format/manifest.hpp"
#include "update/format/minisign.hpp"
#include "url/url.hpp"

namespace kavora::tool {

// The options of the package checks: the key the release build trusts, and where its package files are.
struct PackageCheckOptions {
    std::string trustedKey;  // base64 of the public-key file
    bool keyGiven = false;   // false: this build's own key
    std::optional<std::filesystem::path> packages;
};

// Takes "--pubkey TEXT|@FILE" (in any form verify takes; default: the key this build trusts) and
// "--packages DIR". Usage errors: a key that is no minisign public key, a DIR that is no folder.
inline std::expected<PackageCheckOptions, Failure> takePackageCheckOptions(Arguments& args) {
    const auto key = args.takeOption("--pubkey");
    if (!key) return std::unexpected(key.error());
    const auto packages = args.takeOption("--packages");
    if (!packages) return std::unexpected(packages.error());
    PackageCheckOptions options;
    options.trustedKey = config::appConfig().updater.updatePublicKey;
    if (*key) {
        const auto text = textOrFile(**key);
        if (!text) return std::unexpected(text.error());
        options.trustedKey = wrappedMinisignText(*text);
        options.keyGiven = true;
        if (!publicKeyId(options.trustedKey))
            return usageError("--pubkey " + **key + ": not a minisign public key" +
                              undecodableTextHint(**key, "public key", "--pubkey @" + **key));
    }
    if (*packages) {
        std::error_code error;
        if (!std::filesystem::is_directory(**packages, error)) return usageError(**packages + " is not a folder");
        options.packages = **packages;
    }
    return options;
}

// Checks every package of `manifest` (each platform's, or the flat form's one): its URL is https, as every hop
// of the update download must be; its signature is one made by the trusted key; and, with `packages`, the file
// named by the URL's last path segment in that folder verifies with that signature and key. Errors name the entry
// ("platform KEY" or "the package") and say what the update would do; a package file that cannot be read is a usage
// error (verifyPackageFile).
inline std::expected<void, Failure> checkOfferedPackages(const update::UpdateManifest& manifest,
                                                         const PackageCheckOptions& options) {
    const std::string& trustedKey = options.trustedKey;
    const auto& packages = options.packages;
    std::vector<std::pair<std::string, update::PlatformEntry>> entries;
    if (manifest.platforms)
        for (const auto& [key, entry] : *manifest.platforms) entries.emplace_back("platform " + key, entry);
    else
        entries.emplace_back("the package", update::PlatformEntry{*manifest.url, *manifest.signature});
    const std::string trustedId = publicKeyId(trustedKey).value_or("?");

    for (const auto& [name, entry] : entries) {
        const auto url = url::parse(entry.url);
        if (!url || url->scheme() != "https")
            return std::unexpected(name + ": " + entry.url +
                                   " is no https URL, and the update download follows nothing else");
        const auto signedBy = signatureKeyId(entry.signature);
        if (!signedBy) return std::unexpected(name + ": the signature is no minisign signature");
        if (*signedBy != trustedId)
            return std::unexpected(name + ": the signature is from key " + *signedBy + ", not from " +
                                   (options.keyGiven ? "the key given, " : "the built-in key, ") + trustedId +
                                   ": the update would refuse the package" +
                                   (options.keyGiven ? "" : " (--pubkey names the release build's key)"));
        if (!packages) continue;
        const std::string path(url->pathname());
        const std::string file = encoding::percentDecode(path.substr(path.rfind('/') + 1));
        // A name that is no plain file name would lead out of the folder, and one with a NUL or another control
        // character would name another file than the one it shows.
        const bool control =
            std::ranges::any_of(file, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
        if (file.empty() || file == "." || file == ".." || file.find_first_of("/\\") != std::string::npos || control)
            return usageError(name + ": " + entry.url + " names no file to look for in " + packages->string());
        const auto checked = verifyPackageFile(*packages / file, entry.signature, trustedKey);
        if (!checked) return std::unexpected(checked.error());
        const auto& verified = *checked;
        if (!verified)
            return std::unexpected(name + ": " + (*packages / file).string() + ": " + verified.error().message +
                                   ": the update would refuse the package");
    }
    return {};
}

}  // namespace kavora::tool
