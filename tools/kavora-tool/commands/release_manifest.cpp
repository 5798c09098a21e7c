// kavora-tool release-manifest: the update manifest of a release for both programs, made from the folder of
// its signed packages. Which platform keys name a package follows from its kind and the update targets, as
// the programs' update checks ask for them; the manifest command writes and checks it.

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "command.hpp"
#include "files.hpp"
#include "manifest_writers.hpp"
#include "package_files.hpp"
#include "update/format/update_target.hpp"

namespace kavora::tool {
namespace {

// The platform keys under which a package of installer kind `kind` is offered: for each target that installs
// it, "<os>-<arch>-<kind>", and "<os>-<arch>" when it is the target's default kind (what a copy that no
// installer recorded asks for after its own key).
std::vector<std::string> platformKeysFor(std::string_view kind) {
    std::vector<std::string> keys;
    for (const update::UpdateTarget* target : {&update::windowsTarget, &update::linuxTarget}) {
        if (std::ranges::find(target->installerKinds, kind) == target->installerKinds.end()) continue;
        const auto asked = update::platformKeys(update::targetForRecordedKind(*target, std::string(kind)));
        keys.push_back(asked.front());
        if (kind == target->installerKind) keys.push_back(asked.back());
    }
    return keys;
}

}  // namespace

Result writeReleaseManifest(Arguments& args, OlderVersionNote note) {
    const auto version = args.takeOption("--version");
    const auto base = args.takeOption("--download-url");
    const auto packages = args.takeOption("--packages");
    const auto pubkey = args.takeOption("--pubkey");
    const auto notes = args.takeOption("--notes");
    const auto output = args.takeOption("--output");
    const bool force = args.takeFlag("--force");
    for (const auto* option : {&version, &base, &packages, &pubkey, &notes, &output})
        if (!*option) return std::unexpected(option->error());
    if (auto rest = args.positional(0, 0); !rest) return std::unexpected(rest.error());
    if (!*version || !*base || !*packages || !*pubkey || !*output)
        return usageError("--version, --download-url, --packages, --pubkey and --output are required");
    std::error_code error;
    if (!std::filesystem::is_directory(**packages, error)) return usageError(**packages + " is not a folder");
    std::string url = **base;
    if (!url.ends_with('/')) url += '/';

    // Every file with its signature beside it is a package of the release; one of each kind.
    std::map<std::string, std::string> files;  // installer kind -> file name
    std::vector<std::filesystem::path> signedFiles;
    for (const auto& entry : std::filesystem::directory_iterator(**packages, error))
        if (entry.is_regular_file() && entry.path().extension() != ".sig" &&
            std::filesystem::is_regular_file(entry.path().string() + ".sig"))
            signedFiles.push_back(entry.path());
    if (error) return usageError("cannot read the folder " + **packages + ": " + error.message());
    std::ranges::sort(signedFiles);
    for (const auto& file : signedFiles) {
        const auto kind = packageKindOf(file);
        if (!kind) return std::unexpected(kind.error());
        const std::string_view installer = installerKindOf(*kind);
        if (installer.empty() || platformKeysFor(installer).empty())
            return std::unexpected(Failure(file.string() + ": " + std::string(update::packageKindDescription(*kind)) +
                                           ", which no program of a release asks for by its kind"));
        const auto [known, added] = files.emplace(installer, file.filename().string());
        if (!added)
            return std::unexpected(Failure("two packages of one kind, " + known->second + " and " +
                                           file.filename().string() + ": a platform key names one package"));
    }

    std::vector<std::string> arguments = {"--version",  **version,  "--output", **output,  "--pubkey", **pubkey,
                                          "--packages", **packages, "--target", "windows", "--target", "linux"};
    if (*notes) arguments.insert(arguments.end(), {"--notes", **notes});
    if (force) arguments.push_back("--force");
    for (const auto& [installer, file] : files)
        for (const std::string& key : platformKeysFor(installer))
            arguments.insert(arguments.end(),
                             {"--platform", key + "," + url + file + ",@" + (**packages + "/" + file + ".sig")});
    Arguments manifestArguments(std::vector<std::string_view>(arguments.begin(), arguments.end()));
    return writeManifest(manifestArguments, note);
}

namespace {

Result run(Arguments& args) {
    return writeReleaseManifest(args, OlderVersionNote::Shown);
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND(
    "release-manifest", "write the update manifest of a release for both programs from its signed packages",
    "usage: kavora-tool release-manifest --version VERSION --download-url URL --packages DIR\n"
    "                                    --pubkey TEXT|@FILE [--notes TEXT|@FILE] --output FILE [--force]\n\n"
    "Writes the manifest of a release whose packages are published under URL: every file of DIR with its\n"
    "signature FILE.sig beside it (as kavora-tool sign --output FILE.sig writes it) is one, and its kind,\n"
    "judged by its first bytes as the update judges it, says under which platform keys it is offered. The\n"
    "Windows program asks for \"windows-x86_64-<kind>\" of the kind its installer recorded (nsis or msi), then\n"
    "\"windows-x86_64\", which names the NSIS installer; the Linux program asks for \"linux-x86_64-deb\", then\n"
    "\"linux-x86_64\". One package of each kind at most; a zip archive names no kind and is refused.\n\n"
    "Then as kavora-tool manifest --target windows --target linux --packages DIR: the manifest is read as\n"
    "each program's update check reads it, and each signature is verified with the key --pubkey gives (the\n"
    "release build's) against the package beside it, before FILE is written (kept if it exists, unless --force).\n",
    &kavora::tool::run)
