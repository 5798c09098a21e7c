#include "update/download.hpp"

#include <algorithm>

#include "platform/large_pages.hpp"

namespace kavora::update {
namespace {

// Appends to the package, growing it by doubling as std::vector would, but each new block is offered large
// pages before anything is written to it: with 4 KiB pages a 256 MiB package costs some 130,000 page faults.
void append(std::vector<std::uint8_t>& package, std::span<const char> chunk) {
    constexpr std::size_t largeBlock = 2 * 1024 * 1024;
    if (package.capacity() - package.size() < chunk.size()) {
        std::vector<std::uint8_t> bigger;
        bigger.reserve(std::max(package.capacity() * 2, package.size() + chunk.size()));
        if (bigger.capacity() >= largeBlock) platform::adviseLargePages(bigger.data(), bigger.capacity());
        bigger.insert(bigger.end(), package.begin(), package.end());
        package.swap(bigger);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    package.insert(package.end(), bytes, bytes + chunk.size());
}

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

    std::vector<std::uint8_t> package;  // grows with the body; never sized from the announced length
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
        append(package, chunk);
        if (digester) digester->add(std::span(package).last(chunk.size()));
        if (onChunk) onChunk(chunk.size(), total);
        return true;
    };
    if (auto done = client->get(update.downloadUrl, "application/octet-stream", onHead, onBody); !done)
        return std::unexpected(httpFailure(done.error()));
    if (statusError) return std::unexpected(*statusError);
    if (onFinished) onFinished();
    return package;
}

}  // namespace kavora::update
