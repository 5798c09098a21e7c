#pragma once
// Downloading a release package into memory.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "update/format/minisign.hpp"
#include "update/transport/http_client.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// Called once per body chunk with its length and the announced total length (none when the response does
// not announce a usable Content-Length).
using OnChunk = std::function<void(std::size_t chunkLength, std::optional<std::uint64_t> totalLength)>;
// Called once after the last chunk.
using OnFinished = std::function<void()>;

// GETs update.downloadUrl with "Accept: application/octet-stream" under the same client rules as the update
// check, and returns the whole body. Errors: HttpFailure (client set-up, sending, reading the body),
// DownloadStatus (a final status outside 200-299).
std::expected<std::vector<std::uint8_t>, UpdateError> downloadPackage(const AvailableUpdate& update,
                                                                      const OnChunk& onChunk,
                                                                      const OnFinished& onFinished);

// The same with client options other than the defaults (tests trust a CA of their own this way). The package
// may be fetched over https or http; a redirect to any other scheme is an HttpFailure. With `digester`, every
// byte of the returned package is also added to it as it arrives, on a second thread, so that its digest is
// ready soon after the last byte; it holds every byte when the function returns (and a part on failure).
std::expected<std::vector<std::uint8_t>, UpdateError> downloadPackage(const AvailableUpdate& update,
                                                                      const OnChunk& onChunk,
                                                                      const OnFinished& onFinished,
                                                                      const ClientOptions& options,
                                                                      PackageDigester* digester = nullptr);

}  // namespace kavora::update
