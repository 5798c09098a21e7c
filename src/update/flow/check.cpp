#include "update/flow/check.hpp"

#include "platform/executable_path.hpp"
#include "url/url.hpp"

namespace kavora::update {
namespace {

UpdateError httpFailure(std::string message, std::string cause = {}) {
    return {UpdateErrorKind::HttpFailure, std::move(message), std::move(cause)};
}
UpdateError httpFailure(const HttpError& error) {
    return httpFailure(error.message, error.cause);
}

}  // namespace

std::expected<UpdaterSettings, UpdateError> registerUpdaterFacility(const config::AppConfig& config) {
    UpdaterSettings settings;
    for (const std::string& endpoint : config.updater.updateEndpoint) {
        const auto parsed = url::parse(endpoint);
        if (!parsed)
            return std::unexpected(UpdateError{UpdateErrorKind::EndpointUrlInvalid, parsed.error().description});
        if (parsed->scheme() != "https")
            return std::unexpected(UpdateError{UpdateErrorKind::InsecureEndpoint,
                                               "The configured updater endpoint must use a secure protocol like "
                                               "`https`."});
        settings.endpoints.push_back(endpoint);
    }
    settings.publicKey = config.updater.updatePublicKey;
    settings.windows.installMode = config.updater.installMode;
    settings.windows.installerArgs = config.updater.installerArgs;
    return settings;
}

std::expected<PreparedUpdater, UpdateError> prepareUpdater(UpdaterSettings settings, std::string applicationName,
                                                           Version currentVersion,
                                                           std::vector<std::string> processArguments,
                                                           ExitHook exitHook) {
    if (settings.endpoints.empty())
        return std::unexpected(UpdateError{UpdateErrorKind::NoEndpoints, "Updater does not have any endpoints set."});
    const auto executable = platform::executablePath();
    if (!executable) return std::unexpected(UpdateError{UpdateErrorKind::FileSystemFailure, executable.error()});
    if (!executable->has_parent_path() || executable->parent_path() == *executable)
        return std::unexpected(
            UpdateError{UpdateErrorKind::InstallFolderUnknown, "Failed to determine updater package extract path."});
    PreparedUpdater prepared;
    prepared.settings = std::move(settings);
    prepared.applicationName = std::move(applicationName);
    prepared.currentVersion = std::move(currentVersion);
    prepared.processArguments = std::move(processArguments);
    prepared.installFolder = executable->parent_path();
    prepared.exitHook = std::move(exitHook);
    return prepared;
}

std::expected<ReleaseChoice, UpdateError> chooseRelease(const UpdateManifest& manifest, const Version& currentVersion,
                                                        std::span<const std::string> candidates) {
    for (const std::string& key : candidates) {
        std::optional<ReleaseChoice> choice;
        if (manifest.platforms) {
            if (const auto entry = manifest.platforms->find(key); entry != manifest.platforms->end())
                choice = ReleaseChoice{entry->second.url, entry->second.signature};
        } else if (manifest.url && manifest.signature) {
            choice = ReleaseChoice{*manifest.url, *manifest.signature};
        }
        if (choice) {
            choice->newer = comparePrecedence(manifest.version, currentVersion) > 0;
            return *choice;
        }
    }
    std::string list;
    for (const std::string& key : candidates) list += (list.empty() ? "\"" : ", \"") + key + "\"";
    return std::unexpected(UpdateError{UpdateErrorKind::NoPlatformEntry, "None of the fallback platforms `[" + list +
                                                                             "]` were found in the response "
                                                                             "`platforms` object"});
}

std::expected<std::optional<AvailableUpdate>, UpdateError> checkForUpdate(const PreparedUpdater& updater,
                                                                          const ClientOptions& clientOptions) {
    std::optional<UpdateError> lastError;
    std::optional<ManifestDocument> document;
    for (const std::string& endpoint : updater.settings.endpoints) {
        const auto url = requestUrl(endpoint, updater.currentVersion, updater.target);
        if (!url) return std::unexpected(url.error());
        auto client = HttpClient::create(clientOptions);
        if (!client) return std::unexpected(httpFailure(client.error()));

        long status = 0;
        bool tooLarge = false;
        std::string body;
        const auto sent = client->get(
            url->href(), "application/json",
            [&status, &tooLarge](const ResponseHead& head) {
                status = head.status;
                const bool wanted = status >= 200 && status <= 299 && status != 204;
                if (wanted && head.contentLength)
                    if (const auto length = announcedLength(*head.contentLength); length && *length > manifestSizeLimit)
                        tooLarge = true;
                return wanted && !tooLarge;
            },
            [&body, &tooLarge](std::span<const char> piece) {
                if (piece.size() > manifestSizeLimit - body.size()) {
                    tooLarge = true;
                    return false;
                }
                body.append(piece.data(), piece.size());
                return true;
            });
        if (sent && tooLarge)
            return std::unexpected(httpFailure("error decoding response body",
                                               "the answer is larger than " + std::to_string(manifestSizeLimit >> 20) +
                                                   " MiB, more than any update manifest; check the update endpoint"));
        if (!sent) {
            if (sent.error().kind == HttpErrorKind::Body)
                return std::unexpected(httpFailure("error decoding response body", sent.error().cause));
            lastError = httpFailure(sent.error());  // a transport failure: try the next endpoint
            continue;
        }
        if (status == 204) return std::nullopt;
        if (status < 200 || status > 299) continue;  // not recorded as an error

        auto read = readManifest(body);
        if (!read) return std::unexpected(httpFailure("error decoding response body"));
        if (!read->manifest) {
            lastError = UpdateError{UpdateErrorKind::ManifestInvalid, read->manifest.error()};
            continue;
        }
        lastError.reset();
        document = std::move(*read);
        break;
    }
    if (lastError) return std::unexpected(*lastError);
    if (!document)
        return std::unexpected(
            UpdateError{UpdateErrorKind::NoRelease, "Could not fetch a valid release JSON from the remote"});

    const UpdateManifest& manifest = *document->manifest;
    const auto choice = chooseRelease(manifest, updater.currentVersion, platformKeys(updater.target));
    if (!choice) return std::unexpected(choice.error());
    if (!choice->newer) return std::nullopt;

    AvailableUpdate update;
    update.version = manifest.version.toString();
    update.currentVersion = updater.currentVersion.toString();
    update.date = manifest.pubDate;
    update.notes = manifest.notes;
    update.target = std::string(updater.target.operatingSystem);
    update.downloadUrl = choice->downloadUrl;
    update.signature = choice->signature;
    update.rawJson = std::move(document->raw);
    update.settings = updater.settings;
    update.applicationName = updater.applicationName;
    update.installFolder = updater.installFolder;
    update.processArguments = updater.processArguments;
    update.exitHook = updater.exitHook;
    return update;
}

}  // namespace kavora::update
