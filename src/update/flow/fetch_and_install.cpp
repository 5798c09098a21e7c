#include "update/flow/fetch_and_install.hpp"

#include <optional>

#include "update/install/install.hpp"

namespace kavora::update {

std::expected<void, UpdateError> fetchAndInstallUpdate(const AvailableUpdate& update, const OnChunk& onChunk,
                                                       const OnFinished& onFinished) {
    // Read once: the same reading chooses the digest path and is checked after the download.
    const PackageSignature signature = readPackageSignature(update.signature);
    // A prehashed signature needs only the digest: taken as the bytes arrive, it is ready with the last one.
    std::optional<PackageDigester> digester;
    if (signsPackageDigest(signature)) digester.emplace();
    const auto package = downloadPackage(update, onChunk, onFinished, ClientOptions{}, digester ? &*digester : nullptr);
    if (!package) return std::unexpected(package.error());
    if (!digester) return verifyAndInstallUpdate(update, signature, *package);
    const PackageDigest digest = digester->finish();
    return verifyAndInstallUpdate(update, signature, *package, &digest);
}

}  // namespace kavora::update
