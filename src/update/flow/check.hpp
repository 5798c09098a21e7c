#pragma once
// The update check: the updater's settings, making the updater ready, asking the endpoints for a release and
// choosing the package for this machine.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "update/format/manifest.hpp"
#include "update/format/update_target.hpp"
#include "update/format/version.hpp"
#include "update/transport/http_client.hpp"
#include "update/transport/request_url.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// The settings of the update facility, from the built-in configuration. Every endpoint must use https.
// Errors: InsecureEndpoint ("The configured updater endpoint must use a secure protocol like `https`."),
// EndpointUrlInvalid (an endpoint that is not a URL at all, with the URL parser's description).
std::expected<UpdaterSettings, UpdateError> registerUpdaterFacility(const config::AppConfig& config);

struct PreparedUpdater {
    UpdaterSettings settings;
    std::string applicationName;
    Version currentVersion;
    UpdateTarget target = buildTarget();        // what is asked for and installed
    std::vector<std::string> processArguments;  // program path first
    std::filesystem::path installFolder;        // the folder of the running executable
    ExitHook exitHook;
};

// Makes the updater ready; no network. Errors, in the order checked: NoEndpoints ("Updater does not have any
// endpoints set."), FileSystemFailure (the system's reason why the executable's path is unknown),
// InstallFolderUnknown ("Failed to determine updater package extract path.").
std::expected<PreparedUpdater, UpdateError> prepareUpdater(UpdaterSettings settings, std::string applicationName,
                                                           Version currentVersion,
                                                           std::vector<std::string> processArguments,
                                                           ExitHook exitHook);

// The release a manifest offers to this build.
struct ReleaseChoice {
    std::string downloadUrl;
    std::string signature;
    bool newer = false;  // ranks strictly above the running version
};

// Picks the package: the first of the candidate platform keys (platformKeys of the target, such as
// "linux-x86_64-deb", "linux-x86_64") that the manifest has (in the flat form every key finds the top-level url
// and signature), and says whether the release is newer than `currentVersion`. Error: NoPlatformEntry, "None of
// the fallback platforms `["<key>", "<key>"]` were found in the response `platforms` object".
std::expected<ReleaseChoice, UpdateError> chooseRelease(const UpdateManifest& manifest, const Version& currentVersion,
                                                        std::span<const std::string> candidates);

// The most of an answer the check reads: a manifest is a few kilobytes, release notes included; 16 MiB leaves room
// for any real one while an endless or huge answer cannot take the program's memory.
inline constexpr std::size_t manifestSizeLimit = std::size_t{16} << 20;

// Asks the endpoints in order (the request URL names updater.target), each with a fresh client, until one
// answers with a valid manifest or 204.
// Returns no update (204, or a release that is not newer), or the newer release. Errors: EndpointUrlInvalid,
// HttpFailure (a client that cannot be built, "error decoding response body" for a body that cannot be read,
// is not JSON or is larger than manifestSizeLimit, whose cause says so; and the last transport failure),
// ManifestInvalid (the last invalid manifest), NoRelease (only statuses outside 200-299), NoPlatformEntry. Blocks for
// as long as the endpoints take.
std::expected<std::optional<AvailableUpdate>, UpdateError> checkForUpdate(const PreparedUpdater& updater,
                                                                          const ClientOptions& client = {});

}  // namespace kavora::update
