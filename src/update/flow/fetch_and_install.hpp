#pragma once
// The whole installation of an offered release: download, signature check, installation.

#include "update/transport/download.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// Downloads the package (downloadPackage, with the two notifications), checks its signature against
// update.settings.publicKey and installs it (installPackage: on Windows a success ends the process; on Linux it
// returns once the program has been asked to end and start again). Returns the error of the first step that
// failed.
std::expected<void, UpdateError> fetchAndInstallUpdate(const AvailableUpdate& update, const OnChunk& onChunk,
                                                       const OnFinished& onFinished);

}  // namespace kavora::update
