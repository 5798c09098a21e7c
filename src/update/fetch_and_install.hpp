#pragma once
// The whole installation of an offered release: download, signature check, installation.

#include "update/download.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// Downloads the package (downloadPackage, with the two notifications), checks its signature against
// update.settings.publicKey and installs it. On success the installer has been started and the process has
// ended with exit code 0, so the call returns only with the error of the first step that failed.
UpdateError fetchAndInstallUpdate(const AvailableUpdate& update, const OnChunk& onChunk, const OnFinished& onFinished);

}  // namespace kavora::update
