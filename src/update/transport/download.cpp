#include "update/transport/download.hpp"

#include "update/transport/package_buffer.hpp"

namespace kavora::update {
namespace {

UpdateError httpFailure(const HttpError& error) {
    return {UpdateErrorKind::HttpFailure, error.message, error.cause};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, UpdateError> downloadPackage(const AvailableUpdate& update,
                                                                      const OnChunk& onChunk,
                                                                      const OnFinished& onFinished) {
    return downloadPackage(update, onChunk, onFinished, ClientOptions{});
}

std::expected<std::vector<std::uint8_t>, UpdateError> downloadPackage(const AvailableUpdate& update,
                                                                      const OnChunk& onChunk,
                                                                      const OnFinished& onFinished,
                                                                      const ClientOptions& options,
                                                                      PackageDigester* digester) {
    auto client = HttpClient::create(options);
    if (!client) return std::unexpected(httpFailure(client.error()));

    PackageBuffer package(digester);  // grows with the body; never sized from the announced length
    std::optional<std::uint64_t> total;
    std::optional<UpdateError> statusError;
    const auto onHead = [&](const ResponseHead& head) {
        if (head.status < 200 || head.status > 299) {
            std::string status = std::to_string(head.status);
            if (!head.reasonPhrase.empty()) status += " " + head.reasonPhrase;
            statusError =
                UpdateError{UpdateErrorKind::DownloadStatus, "`Download request failed with status: " + status + "`"};
            return false;
        }
        total = head.contentLength ? announcedLength(*head.contentLength) : std::nullopt;
        return true;
    };
    const auto onBody = [&](std::span<const char> chunk) {
        package.append(chunk);
        if (onChunk) onChunk(chunk.size(), total);
        return true;
    };
    if (auto done = client->get(update.downloadUrl, "application/octet-stream", onHead, onBody); !done)
        return std::unexpected(httpFailure(done.error()));
    if (statusError) return std::unexpected(*statusError);
    if (onFinished) onFinished();
    return package.finish();
}

}  // namespace kavora::update
