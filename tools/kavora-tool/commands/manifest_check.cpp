// kavora-tool manifest-check: what this build's update check makes of a manifest file.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "command.hpp"
#include "config/app_config.hpp"
#include "update/check.hpp"
#include "update/manifest.hpp"
#include "update/version.hpp"

namespace kavora::tool {
namespace {

Result run(Arguments& args) {
    const auto current = args.takeOption("--current");
    if (!current) return std::unexpected(current.error());
    const auto rest = args.positional(1, 1);
    if (!rest) return std::unexpected(rest.error());

    const auto version = update::parseVersion(current->value_or(config::appConfig().version));
    if (!version) return std::unexpected("invalid current version: " + version.error());

    const std::string file((*rest)[0]);
    std::error_code error;
    std::ifstream in(file, std::ios::binary);
    if (!std::filesystem::is_regular_file(file, error) || !in) return std::unexpected("cannot read " + file);
    std::ostringstream bytes;
    bytes << in.rdbuf();  // an empty file inserts nothing, which is no error here
    if (in.bad()) return std::unexpected("cannot read " + file);

    // The same steps as a 2xx answer of the update endpoint.
    const auto document = update::readManifest(bytes.str());
    if (!document) return std::unexpected(std::string("error decoding response body"));
    if (!document->manifest) return std::unexpected(document->manifest.error());
    const auto choice = update::chooseRelease(*document->manifest, *version);
    if (!choice) return std::unexpected(choice.error().message);
    if (!choice->newer) std::cout << "no update\n";
    else std::cout << "update " << document->manifest->version.toString() << " " << choice->downloadUrl << "\n";
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND("manifest-check", "interpret an update manifest as this build's update check does",
                    "usage: kavora-tool manifest-check FILE [--current VERSION]\n\n"
                    "Reads FILE as the update endpoint's JSON answer and prints what the update check of this build\n"
                    "would do with it: \"no update\", or \"update <version> <download URL>\" for a newer release.\n"
                    "A manifest the check refuses fails with the check's error text. VERSION is the running\n"
                    "version to compare with (default: the version of this build).\n",
                    &kavora::tool::run)
