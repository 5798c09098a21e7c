// kavora-tool manifest: the update endpoint's JSON answer for a release, checked with the shell's own reader.

#include <chrono>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "config/app_config.hpp"
#include "files.hpp"
#include "manifest_writers.hpp"
#include "minisign_texts.hpp"
#include "offered_packages.hpp"
#include "update/flow/check.hpp"
#include "update/format/manifest.hpp"
#include "update/format/minisign.hpp"
#include "update/format/version.hpp"
#include "update_targets.hpp"
#include "url/url.hpp"

namespace kavora::tool {
namespace {

// The current time in UTC as an RFC 3339 date-time, to the second.
std::string utcNow() {
    using namespace std::chrono;
    // Rounding down to whole seconds and then to whole days leaves a time of day from 0 to 86,399
    // seconds. For 90,061 seconds after the epoch, the day is 1 and the remaining 3,661 seconds
    // print as 01:01:01.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    // A date with a four-digit year takes 20 characters and the terminating null, so 32 bytes are
    // enough. The casts below give each argument exactly the type its format names, since the
    // chrono count types vary by platform.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

// A signature argument in the manifest's form, after checking that it is one minisign signature.
// `asFile` is the argument with "@" put before the signature, for the hint when a file was named without it.
std::expected<std::string, Failure> manifestSignature(const std::string& argument, const std::string& asFile) {
    const auto text = textOrFile(argument);
    if (!text) return text;
    std::string wrapped = wrappedMinisignText(*text);
    // Decoding only serves the check: the manifest gets the base64 text in `wrapped`, not these
    // bytes. Whether the signature was made by the right key is left to checkOfferedPackages in
    // writeManifest.
    const auto decoded = encoding::decodeBase64(wrapped);
    if (!decoded)
        return usageError("signature " + argument + ": " + decoded.error() +
                          undecodableTextHint(argument, "signature", asFile));
    if (!update::parseMinisignSignature(std::string(decoded->begin(), decoded->end())))
        return usageError("signature " + argument + ": not a minisign signature");
    return wrapped;
}

// A package URL as the update download takes it: https only, as every hop of the download must be.
Result checkPackageUrl(const std::string& text, const std::string& option) {
    // Both failures are usage errors that name the option and the text, because with several
    // --platform arguments the user must see which one is meant.
    const auto parsed = url::parse(text);
    if (!parsed) return usageError(option + " " + text + ": not a URL (" + parsed.error().description + ")");
    if (parsed->scheme() != "https")
        return usageError(option + " " + text +
                          ": the package URL must use https (the update download "
                          "follows nothing else)");
    return {};
}

}  // namespace

// Builds the manifest in memory, reads it back as the update check would, and only then writes or
// prints it, so a refused manifest never reaches the output. It stands outside the unnamed
// namespaces so that other source files can call it with arguments of their own; `note` lets such
// a caller silence the remark about an older version.
Result writeManifest(Arguments& args, OlderVersionNote note) {
    const auto taken = args.takeRepeatedOption("--platform");
    if (!taken) return std::unexpected(taken.error());
    const std::vector<std::string>& platforms = *taken;
    const auto version = args.takeOption("--version");
    const auto notes = args.takeOption("--notes");
    const auto date = args.takeOption("--pub-date");
    const auto url = args.takeOption("--url");
    const auto signature = args.takeOption("--signature");
    const auto output = args.takeOption("--output");
    const bool force = args.takeFlag("--force");
    const auto checks = takePackageCheckOptions(args);
    if (!checks) return std::unexpected(checks.error());
    const auto targets = takeUpdateTargets(args);
    if (!targets) return std::unexpected(targets.error());
    // The options were all taken before their errors are looked at, which lets this loop report
    // the first failure in the listed order. It must come before any use of the values below:
    // reading through an expected that holds an error is undefined.
    for (const auto* option : {&version, &notes, &date, &url, &signature, &output})
        if (!*option) return std::unexpected(option->error());
    if (auto rest = args.positional(0, 0); !rest) return std::unexpected(rest.error());
    if (!*version) return usageError("--version VERSION is required");
    // Without --platform both --url and --signature are needed; with it, the complete pair is
    // refused. With only --url given, the left side is true and the right side is !(false), also
    // true, so the equality reports the error.
    if (platforms.empty() == !(*url && *signature))
        return usageError("give either --url and --signature or one or more --platform");
    // An early answer, before any signature or package is read. `force` is passed again to the
    // write at the end.
    if (*output)
        if (auto writable = checkOutputFile(**output, force); !writable) return writable;

    // The inner pair makes this a JSON object with one member. The first star opens the expected,
    // the second the optional, which was found to hold a value above.
    nlohmann::json manifest = {{"version", **version}};
    if (*notes) {
        const auto text = textOrFile(**notes);
        if (!text) return std::unexpected(text.error());
        manifest["notes"] = *text;
    }
    // A missing option counts as "now", and "none" leaves the member out. Any other text goes in
    // as given, without a check at this point.
    const std::string pubDate = date->value_or("now");
    if (pubDate != "none") manifest["pub_date"] = pubDate == "now" ? utcNow() : pubDate;
    if (platforms.empty()) {
        if (auto checked = checkPackageUrl(**url, "--url"); !checked) return checked;
        // The second argument is the corrected option to show in the hint, should the user have
        // named a file without "@".
        const auto wrapped = manifestSignature(**signature, "--signature @" + **signature);
        if (!wrapped) return std::unexpected(wrapped.error());
        manifest["url"] = **url;
        manifest["signature"] = *wrapped;
    } else {
        manifest["platforms"] = nlohmann::json::object();
        for (const std::string& platform : platforms) {
            // KEY,URL,SIGNATURE: the key ends at the first comma, the signature begins after the last.
            const std::size_t first = platform.find(','), last = platform.rfind(',');
            // The first test catches an argument with no comma, the second one with a single
            // comma. Without the second, last - first - 1 would wrap around to the largest size_t
            // and the URL would swallow the rest of the text.
            if (first == std::string::npos || first == last)
                return usageError("--platform " + platform + ": expected KEY,URL,SIGNATURE");
            // Commas inside the URL survive. In "k,u,v,s" first is 1 and last is 5, so the URL is
            // the 3 characters from position 2, "u,v", and the signature is "s".
            const std::string packageUrl = platform.substr(first + 1, last - first - 1);
            if (auto checked = checkPackageUrl(packageUrl, "--platform"); !checked) return checked;
            const auto wrapped =
                manifestSignature(platform.substr(last + 1),
                                  "--platform " + platform.substr(0, last + 1) + "@" + platform.substr(last + 1));
            if (!wrapped) return std::unexpected(wrapped.error());
            // A key given twice keeps only its last URL and signature, since the assignment
            // replaces the earlier member.
            manifest["platforms"][platform.substr(0, first)] = {{"url", packageUrl}, {"signature", *wrapped}};
        }
    }
    // This one string is both checked below and written at the end, so what was checked is exactly
    // what is published.
    const std::string text = manifest.dump(2) + "\n";

    // What the shell's update check makes of it: it must read, and it must offer a package to each program named.
    const auto document = update::readManifest(text);
    // There are two layers of failure: the outer expected says whether the text is JSON at all,
    // the inner one whether that JSON is an acceptable manifest.
    if (!document) return std::unexpected("the manifest is no JSON document: " + document.error());
    if (!document->manifest)
        return std::unexpected("the update check refuses the manifest: " + document->manifest.error());
    const auto running = update::parseVersion(config::appConfig().version);
    if (!running) return std::unexpected("the version of this build does not read: " + running.error());
    // Starting as true silences the note for callers that pass Omitted. Otherwise the first target
    // that prints it sets the flag, so several targets give one note.
    bool noted = note == OlderVersionNote::Omitted;
    for (const update::UpdateTarget* target : *targets) {
        const auto choice = update::chooseRelease(*document->manifest, *running, update::platformKeys(*target));
        // A target without a package is an error, but a version that is not newer is only worth a
        // note: the manifest is still written.
        if (!choice)
            return std::unexpected("the update check of the " + std::string(target->systemName) +
                                   " program finds no package: " + choice.error().message);
        if (!choice->newer && !noted) {
            std::cerr << "note: " << document->manifest->version.toString() << " is not newer than this build ("
                      << config::appConfig().version << "), which will not offer it\n";
            noted = true;
        }
    }
    // The last check before output, so a package or signature it refuses leaves no new manifest
    // file.
    if (auto offered = checkOfferedPackages(*document->manifest, *checks); !offered) return offered;

    // The file's name goes to standard error, while the manifest itself uses standard output,
    // which therefore holds nothing but JSON.
    if (*output) {
        if (auto written = writeWholeFile(**output, text, force); !written) return written;
        std::cerr << "manifest: " << **output << "\n";
    } else {
        std::cout << text;
    }
    return {};
}

namespace {

// Adapts writeManifest to the one-argument signature that Command::run requires.
Result run(Arguments& args) {
    return writeManifest(args, OlderVersionNote::Shown);
}

}  // namespace
}  // namespace kavora::tool

// This text states the defaults and the accepted forms that writeManifest implements, such as
// "now" for the date, so a change to the option handling has to be made here too.
KAVORA_TOOL_COMMAND(
    "manifest", "write the update endpoint's JSON manifest for a release",
    "usage: kavora-tool manifest --version VERSION [--notes TEXT|@FILE] [--pub-date DATE|now|none]\n"
    "                            (--url URL --signature SIG | --platform KEY,URL,SIG ...)\n"
    "                            [--target windows|linux ...] [--pubkey TEXT|@FILE] [--packages DIR]\n"
    "                            [--output FILE [--force]]\n\n"
    "Writes the manifest that the update endpoint answers with: the flat form with --url and --signature, or\n"
    "the per-platform form with one --platform per platform key (the Windows program asks for\n"
    "\"windows-x86_64-nsis\", then \"windows-x86_64\"; the Linux program for \"linux-x86_64-deb\", then\n"
    "\"linux-x86_64\"). SIG is the signature as text or @FILE: the base64 text that kavora-tool sign\n"
    "prints, or the .minisig file itself (file names must not hold a comma in --platform). The publication\n"
    "date is an RFC 3339 date-time; \"now\" (the default) is the current time in UTC, \"none\" leaves it out.\n"
    "Every package URL must be an https URL: the update download follows nothing else.\n\n"
    "The manifest is read back with the shell's own manifest reader and release choice before it is written;\n"
    "a manifest the shell would refuse, or that offers no package to a program named by --target (default:\n"
    "the Windows program), is an error. So is a signature made by another key than the one the release build\n"
    "trusts: --pubkey gives that key (in any form verify takes it; default: the key this build trusts). With\n"
    "--packages, each package is looked for in DIR under the last segment of its URL and its signature is\n"
    "verified as the update will.\n\n"
    "Prints the manifest, or writes it to FILE (kept if it exists, unless --force is given) and names it on\n"
    "standard error.\n",
    &kavora::tool::run)
