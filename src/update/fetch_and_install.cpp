#include "update/fetch_and_install.hpp"

#include "update/install.hpp"

namespace kavora::update {

UpdateError fetchAndInstallUpdate(const AvailableUpdate& update, const OnChunk& onChunk, const OnFinished& onFinished) {
    const auto package = downloadPackage(update, onChunk, onFinished);
    if (!package) return package.error();
    return verifyAndInstallUpdate(update, *package);
}

}  // namespace kavora::update
