#pragma once
// Reads and checks app.config.json for the build. Every problem is a build error with a message that names
// the setting and says what is wrong with it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace kavora::config_gen {

struct Overrides {
    std::string serviceHost;      // empty: use service.host of the file
    std::string updatePublicKey;  // empty: use updater.publicKey of the file
    // The text of the development key's public-key file (its secret half is in the repository, for tests);
    // empty: not checked. That key is refused unless the build is plainly one for development: not a release
    // build, and a service host under the reserved top-level domain "example" (RFC 2606), as the default one.
    std::string developmentKeyFile;
    bool releaseBuild = false;  // an optimised build that is not marked as one for development
};

// Parses the configuration text into a record with every derived value filled in (serviceUrl, the update
// endpoint, the description, the window's start URL, the parsed version). The icon pixels are not read here.
std::expected<config::AppConfig, std::string> readConfig(const std::string& jsonText, const Overrides& overrides);

// The checks, one per kind of value; each returns a description of the problem.
std::expected<void, std::string> checkServiceHost(const std::string& host);
std::expected<config::SemanticVersion, std::string> parseVersion(const std::string& text);
std::expected<void, std::string> checkUpdatePublicKey(const std::string& text);
// The key (base64 of a minisign public-key file) must not be the development key of `build`, unless the build is
// plainly one for development (see Overrides).
std::expected<void, std::string> checkNotDevelopmentKey(const std::string& publicKey, const std::string& serviceHost,
                                                        const Overrides& build);
// The 42 key bytes (algorithm, key id, Ed25519 key) of a minisign public-key file's text, or none.
std::optional<std::string> minisignPublicKeyBytes(std::string_view fileText);

// Decodes a PNG file into 8-bit RGBA; the image must be width x height pixels.
std::expected<std::string, std::string> decodePngRgba(const std::filesystem::path& file, unsigned width,
                                                      unsigned height);

// The C++ source that defines appConfig() for `config`, with the icon pixels embedded.
std::string emitSource(const config::AppConfig& config, const std::string& iconRgba);

}  // namespace kavora::config_gen
