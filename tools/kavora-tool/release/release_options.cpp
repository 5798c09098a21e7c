/*
 * Takes every option out of the arguments first and judges the values afterwards, so a stray word
 * is reported before a missing or bad value. The code-signing options are taken together with the
 * others, but their error is held back until the required options and the download URL have
 * passed. Relative paths of the packages, tools, settings, signing files and build program are
 * made absolute against the current folder.
 */
#include "release/release_options.hpp"

#include "minisign_texts.hpp"

namespace kavora::tool::release {
namespace {

// Opens the file and lets it close again; the content is not looked at, so a wrong password or a
// damaged file does not show here.
std::expected<void, Failure> checkReadable(const std::filesystem::path& file, std::string_view what) {
    auto opened = openInputFile(file, textFileLimit, what);
    if (!opened) return std::unexpected(opened.error());
    return {};
}

// Which key is used follows from the options present: a PKCS#12 file, a PKCS#11 module with its
// key and chain, or none, which leaves Key::None and is no error.
std::expected<CodeSigning, Failure> takeCodeSigning(Arguments& args) {
    std::optional<std::string> values[5];
    const char* names[5] = {"--codesign-pkcs12", "--codesign-pkcs11-module", "--codesign-pkcs11-key",
                            "--codesign-certs", "--timestamp-url"};
    for (int i = 0; i < 5; ++i) {
        auto value = args.takeOption(names[i]);
        if (!value) return std::unexpected(value.error());
        values[i] = std::move(*value);
    }
    // The names bind by position, so their order must match that of `names` above.
    auto& [pkcs12, module, key, certs, timestamp] = values;
    CodeSigning signing;
    if (pkcs12 && module) return usageError("sign with --codesign-pkcs12 or with --codesign-pkcs11-module, not both");
    if (pkcs12) {
        if (auto readable = checkReadable(*pkcs12, "PKCS#12 file"); !readable) return std::unexpected(readable.error());
        signing.key = CodeSigning::Key::Pkcs12;
        signing.pkcs12 = std::filesystem::absolute(*pkcs12);
    } else if (module) {
        if (!key || !certs)
            return usageError("--codesign-pkcs11-module needs --codesign-pkcs11-key and --codesign-certs");
        if (auto readable = checkReadable(*certs, "certificate chain"); !readable)
            return std::unexpected(readable.error());
        signing.key = CodeSigning::Key::Pkcs11;
        // Kept as written, neither made absolute nor checked to exist, unlike the certificate
        // chain.
        signing.pkcs11Module = *module;
        signing.pkcs11Key = *key;
        signing.certificates = std::filesystem::absolute(*certs);
    } else if (key || certs || timestamp) {
        return usageError("--codesign-pkcs11-key, --codesign-certs and --timestamp-url go with a code-signing key");
    }
    // Reached with a time-stamp URL only when a key was chosen; the branch above has refused one
    // that stands alone.
    if (timestamp) {
        if (!timestamp->starts_with("http://") && !timestamp->starts_with("https://"))
            return usageError("the time-stamp URL must begin with http:// or https:// (not " + *timestamp + ")");
        signing.timestampUrl = *timestamp;
    }
    return signing;
}

}  // namespace

std::expected<ReleaseOptions, Failure> takeReleaseOptions(Arguments& args) {
    ReleaseOptions options;
    // Must come first: takeOption searches all the words, and in "-- ./build --output x" it would
    // otherwise take the build's own --output.
    for (const std::string_view word : args.takeAfterSeparator()) options.buildCommand.emplace_back(word);
    std::optional<std::string> values[8];
    const char* names[8] = {"--service-host", "--public-key", "--secret-key",    "--download-url",
                            "--notes",        "--output",     "--release-tools", "--app-config"};
    for (int i = 0; i < 8; ++i) {
        auto value = args.takeOption(names[i]);
        if (!value) return std::unexpected(value.error());
        values[i] = std::move(*value);
    }
    // Bound by position, as in takeCodeSigning: a new option needs its place in both lists and the
    // array sizes raised.
    auto& [host, publicKey, secretKey, url, notes, output, tools, appConfig] = values;
    const auto folders = args.takeRepeatedOption("--packages-from");
    if (!folders) return std::unexpected(folders.error());
    // Taken now, checked after the required options.
    auto signing = takeCodeSigning(args);
    // All known options are gone by now, so any word left is an error.
    if (auto rest = args.positional(0, 0); !rest) return std::unexpected(rest.error());

    if (!host || !publicKey || !secretKey || !url)
        return usageError(
            "--service-host, --public-key, --secret-key and --download-url are required "
            "(kavora-tool release --help)");
    // Checked apart from the options above because these are normally supplied by ./dev rather
    // than typed. It also guarantees that the build command has a first word, which front() below
    // relies on.
    if (folders->empty() || !tools || !appConfig || options.buildCommand.empty())
        return usageError(
            "--packages-from, --release-tools, --app-config and the build command after -- are "
            "required (./dev release gives them)");
    if (!url->starts_with("https://"))
        return usageError("the download URL must begin with https:// (not " + *url + ")");
    options.serviceHost = *host;
    options.publicKeyFile = *publicKey;
    options.secretKeyFile = *secretKey;
    options.downloadUrl = url->ends_with('/') ? *url : *url + "/";
    if (!signing) return std::unexpected(signing.error());
    options.codeSigning = std::move(*signing);
    options.output = output.value_or("build-release/release");
    std::error_code error;
    // Looks at the path itself without following a link, so a symbolic link is refused even when
    // it leads to an empty folder.
    const auto type = std::filesystem::symlink_status(options.output, error).type();
    // A path that does not exist may set the error too, yet it is a valid output, so only other
    // errors count.
    if (error && type != std::filesystem::file_type::not_found)
        return usageError("cannot read " + options.output.string() + ": " + error.message());
    // The type is tested before is_empty, which therefore runs on real folders only.
    if (type != std::filesystem::file_type::not_found &&
        (type != std::filesystem::file_type::directory || !std::filesystem::is_empty(options.output, error) || error))
        return usageError(options.output.string() + " is not empty (remove it, or give another folder with --output)");
    // Read only to prove that it can be read; the text is dropped and the argument is kept in its
    // TEXT or @FILE form.
    if (notes)
        if (auto text = textOrFile(*notes); !text) return std::unexpected(text.error());
    options.notes = notes;
    for (const std::string& folder : *folders) options.packageFolders.push_back(std::filesystem::absolute(folder));
    options.releaseTools = std::filesystem::absolute(*tools);
    options.appConfig = std::filesystem::absolute(*appConfig);
    // Only the program is resolved, and not through PATH: "build.sh" becomes the file of that name
    // in the current folder. Its arguments stay as typed.
    options.buildCommand.front() = std::filesystem::absolute(options.buildCommand.front()).string();
    return options;
}

}  // namespace kavora::tool::release
