#include "update/fetch_and_install.hpp"

#include "update/install.hpp"
#include "update/minisign.hpp"

namespace kavora::update {

UpdateError verifyAndInstallUpdate(const AvailableUpdate& update, std::span<const std::uint8_t> package) {
    if (auto verified = verifyPackageSignature(package, update.signature, update.settings.publicKey); !verified)
        return std::move(verified.error());
    return installPackage(update, package);
}

UpdateError fetchAndInstallUpdate(const AvailableUpdate& update, const OnChunk& onChunk, const OnFinished& onFinished) {
    const auto package = downloadPackage(update, onChunk, onFinished);
    if (!package) return package.error();
    return verifyAndInstallUpdate(update, *package);
}

}  // namespace kavora::update
