#pragma once
// The secret half of a release key, read, unlocked and used to sign packages as kavora-tool sign and release do.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "command.hpp"
#include "files.hpp"
#include "package_files.hpp"
#include "signing/minisign_keys.hpp"

namespace kavora::tool {

// The secret-key file `file`, not yet unlocked. Errors: those of readWholeFile, and "<file>: " followed by those of
// update::parseSecretKeyFile.
inline std::expected<update::MinisignSecretKeyFile, Failure> readSecretKeyFile(const std::string& file) {
    const auto text = readWholeFile(file, textFileLimit, "minisign secret key file");
    if (!text) return std::unexpected(text.error());
    auto parsed = update::parseSecretKeyFile(*text);
    if (!parsed) return std::unexpected(Failure(file + ": " + parsed.error()));
    return *parsed;
}

// The key pair of `keyFile`, decrypted with `password` when it is encrypted; scrypt with
// minisign's limits takes seconds, so standard error says what the wait is for. Errors: those of
// update::unlockSecretKey.
inline std::expected<update::MinisignKeyPair, Failure> unlockSecretKeyFile(const update::MinisignSecretKeyFile& keyFile,
                                                                           std::string_view password) {
    if (keyFile.encrypted()) std::cerr << "deriving the key from the password..." << std::flush;
    auto keys = update::unlockSecretKey(keyFile, password);
    if (keyFile.encrypted()) std::cerr << " done\n";
    if (!keys) return std::unexpected(Failure(keys.error()));
    return *keys;
}

// The trusted comment a package's signature carries unless another is given: when and what was signed.
inline std::string packageTrustedComment(const std::filesystem::path& file) {
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return "timestamp:" + std::to_string(now) + "\tfile:" + file.filename().string() + "\thashed";
}

// The signature file text of a prehashed signature of the package whose digest is `digest` (digestPackageFile).
// Errors: those of update::signPrehashed.
inline std::expected<std::string, Failure> signPackageDigest(const update::MinisignKeyPair& keys,
                                                             const update::PackageDigest& digest,
                                                             const std::string& trustedComment) {
    auto signature = update::signPrehashed(
        keys, digest, "signature from kavora-tool secret key " + update::keyIdText(keys.keyId), trustedComment);
    if (!signature) return std::unexpected(Failure(signature.error()));
    return *signature;
}

}  // namespace kavora::tool
