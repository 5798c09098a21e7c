// kavora-tool manifest-check: what this build's update check makes of a manifest file.

#include <iostream>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "config/app_config.hpp"
#include "files.hpp"
#include "offered_packages.hpp"
#include "update/flow/check.hpp"
#include "update/format/manifest.hpp"
#include "update/format/version.hpp"
#include "update_targets.hpp"

namespace kavora::tool {
namespace {

// Reads one manifest file, takes it through the reader and release choice that writeManifest also
// uses, checks the offered packages and prints a single line with the outcome. The options are
// taken first, so that exactly one positional argument, the file, must remain. Nothing is printed
// to standard output until all checks have passed.
Result run(Arguments& args) {
    const auto current = args.takeOption("--current");
    if (!current) return std::unexpected(current.error());
    const bool json = args.takeFlag("--json");
    const auto checks = takePackageCheckOptions(args);
    if (!checks) return std::unexpected(checks.error());
    const auto targets = takeUpdateTargets(args);
    if (!targets) return std::unexpected(targets.error());
    // Several targets may be parsed, but the result is one line about one program, and only the
    // front element is used below.
    if (targets->size() > 1) return usageError("--target: name one program");
    const auto rest = args.positional(1, 1);
    if (!rest) return std::unexpected(rest.error());

    // Without --current the comparison is with this build's own version; a given version answers
    // for a program that is older or newer.
    const auto version = update::parseVersion(current->value_or(config::appConfig().version));
    if (!version) return usageError("invalid current version: " + version.error());
    // The limit is the update check's own, so a file too large for the real check is not accepted
    // here either.
    const auto bytes = readWholeFile(std::string((*rest)[0]), update::manifestSizeLimit, "update manifest",
                                     "; the update check reads no more of an answer");
    if (!bytes) return std::unexpected(bytes.error());

    // The same steps as a 2xx answer of the update endpoint.
    const auto document = update::readManifest(*bytes);
    // The reader's detail is replaced by a fixed text, whereas writeManifest shows it. The errors
    // of the inner manifest and of the release choice are passed on unchanged.
    if (!document) return std::unexpected(std::string("error decoding response body"));
    if (!document->manifest) return std::unexpected(document->manifest.error());
    const auto choice = update::chooseRelease(*document->manifest, *version, update::platformKeys(*targets->front()));
    if (!choice) return std::unexpected(choice.error().message);
    // Runs before `newer` is looked at, so even a "no update" answer means that the offered
    // packages passed.
    if (auto offered = checkOfferedPackages(*document->manifest, *checks); !offered) return offered;
    const std::string offered = document->manifest->version.toString();
    // ordered_json keeps the members as listed: update, version, url. The plain json type would
    // sort them and put url before version. The url member appears only for a newer release.
    if (json)
        std::cout << (choice->newer
                          ? nlohmann::ordered_json{{"update", true}, {"version", offered}, {"url", choice->downloadUrl}}
                          : nlohmann::ordered_json{{"update", false}, {"version", offered}})
                         .dump()
                  << "\n";
    else if (!choice->newer)
        std::cout << "no update\n";
    else
        std::cout << "update " << offered << " " << choice->downloadUrl << "\n";
    // Both outcomes count as success, so a script has to read the output to tell an update from
    // none.
    return {};
}

}  // namespace
}  // namespace kavora::tool

// The usage text spells out the exact output forms, which scripts may parse, so it and the
// printing code in run must change together.
KAVORA_TOOL_COMMAND("manifest-check", "interpret an update manifest as this build's update check does",
                    "usage: kavora-tool manifest-check FILE [--current VERSION] [--pubkey TEXT|@FILE]\n"
                    "                                 [--packages DIR] [--target windows|linux] [--json]\n\n"
                    "Reads FILE as the update endpoint's JSON answer and prints what the update check of the\n"
                    "program named by --target (default: the Windows program) would do with it: \"no update\", or "
                    "\"update <version> <download URL>\" for a newer release.\n"
                    "A manifest the check refuses fails with the check's error text. VERSION is the running\n"
                    "version to compare with (default: the version of this build).\n\n"
                    "Every package the manifest offers must have an https URL and a signature by the key the\n"
                    "release build trusts (--pubkey, in any form verify takes; default: the key this build\n"
                    "trusts); with --packages, each package is looked for in DIR under the last segment of its\n"
                    "URL and must verify as the update will verify it.\n\n"
                    "--json prints {\"update\": true, \"version\": ..., \"url\": ...} or {\"update\": false,\n"
                    "\"version\": ...} (the version the manifest offers) instead.\n",
                    &kavora::tool::run)
