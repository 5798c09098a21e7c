// kavora-tool release: a publishable release folder. The keys and options are checked and every password is
// asked for before the long build, which this command runs (./dev gives the command line); then the packages it
// left are Authenticode-signed, signed for the update and described by the update and winget manifests.

#include <cstdlib>
#include <iostream>

#include "command.hpp"
#include "config/app_config.hpp"
#include "encoding/base64.hpp"
#include "files.hpp"
#include "key_ids.hpp"
#include "manifest_writers.hpp"
#include "package_files.hpp"
#include "platform/run_program.hpp"
#include "platform/secret_file.hpp"
#include "platform/terminal_password.hpp"
#include "release/built_packages.hpp"
#include "release/release_options.hpp"
#include "secret_keys.hpp"

namespace kavora::tool {
namespace {

using release::CodeSigning;
using release::ReleaseOptions;

constexpr std::string_view developmentKeyRefusal =
    "refusing the development key: its secret half is in tests/fixtures/update-signing/ for anyone to read. Make "
    "a release key once with 'kavora-tool keygen' and keep its secret half safe";

// The release key: the public-key file the release build trusts, and the secret half that signs for it.
struct ReleaseKey {
    std::string publicKeyFileText;
    update::MinisignPublicKey publicKey;
    update::MinisignSecretKeyFile secretKeyFile;
    update::MinisignKeyPair pair;
};

// Unlocks the secret key with `password` (ignored for a key without one), and refuses a pair that is the
// development key or does not belong to the public key.
Result unlockReleaseKey(const ReleaseOptions& options, ReleaseKey& key, std::string_view password) {
    auto pair = unlockSecretKeyFile(key.secretKeyFile, password);
    if (!pair) return std::unexpected(Failure(options.secretKeyFile + ": " + pair.error().text));
    key.pair = *pair;
    const update::MinisignPublicKey derived{key.publicKey.algorithm, key.pair.keyId, key.pair.publicKey()};
    if (isDevelopmentKey(derived)) return std::unexpected(Failure(std::string(developmentKeyRefusal)));
    if (derived.keyId != key.publicKey.keyId || derived.key != key.publicKey.key)
        return std::unexpected(Failure("the secret key " + options.secretKeyFile +
                                       " does not belong to the public key " + options.publicKeyFile));
    return {};
}

// The key files, read and checked as far as they can be without a password: a key without one is unlocked and
// checked at once.
std::expected<ReleaseKey, Failure> readReleaseKey(const ReleaseOptions& options) {
    ReleaseKey key;
    auto text = readWholeFile(options.publicKeyFile, textFileLimit, "minisign public key file");
    if (!text) return std::unexpected(text.error());
    const auto parsed = update::parseMinisignPublicKey(*text);
    if (!parsed) return usageError(options.publicKeyFile + " is not a minisign public key file");
    if (isDevelopmentKey(*parsed)) return std::unexpected(Failure(std::string(developmentKeyRefusal)));
    key.publicKeyFileText = std::move(*text);
    key.publicKey = *parsed;
    auto secret = readSecretKeyFile(options.secretKeyFile);
    if (!secret) return std::unexpected(secret.error());
    key.secretKeyFile = *secret;
    if (!key.secretKeyFile.encrypted())
        if (auto unlocked = unlockReleaseKey(options, key, ""); !unlocked) return std::unexpected(unlocked.error());
    return key;
}

// Runs `command` with the terminal as its output; `what` names it in the error.
Result runStep(const std::vector<std::string>& command, const std::string& what) {
    const auto end = platform::runProgramInForeground(command);
    if (!end) return std::unexpected(Failure("could not run " + command.front() + ": " + end.error()));
    if (!end->exited) return std::unexpected(Failure(what + " ended by signal " + std::to_string(end->status)));
    if (end->status != 0)
        return std::unexpected(Failure(what + " failed (exit status " + std::to_string(end->status) + ")"));
    return {};
}

// The build and the signing tools read their settings from the environment they inherit. An empty value unsets
// the variable, so that none left over in the person's shell stands in for a setting of this release.
void setEnvironment(const char* name, const std::string& value) {
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}

// What authenticode-sign reads, for the build (makensis signs the uninstaller it makes) and for the installers.
void setCodeSigningEnvironment(const ReleaseOptions& options, const platform::SecretFile* password) {
    const CodeSigning& signing = options.codeSigning;
    setEnvironment("KAVORA_CODESIGN_PKCS12", signing.pkcs12.string());
    setEnvironment("KAVORA_CODESIGN_PKCS11_MODULE", signing.pkcs11Module);
    setEnvironment("KAVORA_CODESIGN_PKCS11_KEY", signing.pkcs11Key);
    setEnvironment("KAVORA_CODESIGN_CERTS", signing.certificates.string());
    setEnvironment("KAVORA_CODESIGN_PASSWORD_FILE", password ? password->path() : "");
    setEnvironment("KAVORA_CODESIGN_TIMESTAMP_URL", signing.timestampUrl);
    setEnvironment("KAVORA_CODESIGN_URL", "https://" + options.serviceHost + "/");
    setEnvironment("KAVORA_CODESIGN_NAME", config::appConfig().productName);
}

// The release folder while it is filled: what this run put there goes again unless the release was finished, so
// that a failure part of the way leaves the folder as it was (absent or empty) for the next try.
class ReleaseFolder {
public:
    explicit ReleaseFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::error_code error;
        existed_ = std::filesystem::exists(folder_, error);
    }
    ~ReleaseFolder() {
        if (finished_) return;
        std::error_code error;
        if (!existed_) {
            std::filesystem::remove_all(folder_, error);
            return;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            std::filesystem::remove_all(entry.path(), error);
    }
    ReleaseFolder(const ReleaseFolder&) = delete;
    ReleaseFolder& operator=(const ReleaseFolder&) = delete;

    std::expected<void, Failure> create() {
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) return std::unexpected(Failure("cannot make " + folder_.string() + ": " + error.message()));
        return {};
    }
    void finish() { finished_ = true; }

private:
    std::filesystem::path folder_;
    bool existed_ = false;
    bool finished_ = false;
};

// Copies the package `from` into the release folder, Authenticode-signs it when `authenticode` names the signing
// command, and writes its update signature beside it. (The manifest's check verifies each with the public key,
// as the update will.)
std::expected<std::filesystem::path, Failure> publishPackage(const ReleaseOptions& options, const ReleaseKey& key,
                                                             const std::filesystem::path& from,
                                                             const std::string* authenticode) {
    const auto file = options.output / from.filename();
    std::error_code error;
    if (!std::filesystem::copy_file(from, file, error))
        return std::unexpected(
            Failure("cannot copy " + from.string() + " to " + file.string() + ": " + error.message()));
    // Authenticode first: the update signature is over the bytes that are published.
    if (authenticode)
        if (auto signedFile = runStep({*authenticode, file.string()}, "signing " + file.filename().string());
            !signedFile)
            return std::unexpected(signedFile.error());
    const auto digest = digestPackageFile(file);
    if (!digest) return std::unexpected(digest.error());
    const auto signature = signPackageDigest(key.pair, *digest, packageTrustedComment(file));
    if (!signature) return std::unexpected(signature.error());
    if (auto written = writeWholeFile(file.string() + ".sig", *signature, false); !written)
        return std::unexpected(written.error());
    return file;
}

Result run(Arguments& args) {
    const auto options = release::takeReleaseOptions(args);
    if (!options) return std::unexpected(options.error());
    auto key = readReleaseKey(*options);
    if (!key) return std::unexpected(key.error());
    const bool codeSigned = options->codeSigning.key != CodeSigning::Key::None;
    if (!codeSigned)
        std::cerr << "warning: no code-signing key (--codesign-pkcs12 or --codesign-pkcs11-module): the Windows files "
                     "will NOT be Authenticode-signed, and Windows will warn of an unknown publisher\n";

    // The passwords, once each, and the key pair tried, before the long build.
    if (key->secretKeyFile.encrypted()) {
        const auto password = platform::readPassword("Password of " + options->secretKeyFile + ": ");
        if (!password) return std::unexpected(Failure(password.error()));
        if (auto unlocked = unlockReleaseKey(*options, *key, *password); !unlocked) return unlocked;
    }
    std::optional<platform::SecretFile> codeSigningPassword;
    if (codeSigned) {
        const std::string name = options->codeSigning.key == CodeSigning::Key::Pkcs12
                                     ? options->codeSigning.pkcs12.string()
                                     : options->codeSigning.pkcs11Key;
        const auto password =
            platform::readPassword("Password of the code-signing key " + name + " (empty for none): ");
        if (!password) return std::unexpected(Failure(password.error()));
        if (!password->empty()) {
            auto file = platform::SecretFile::create("kavora-codesign-password", *password + "\n");
            if (!file) return std::unexpected(Failure("cannot hold the code-signing password: " + file.error()));
            codeSigningPassword.emplace(std::move(*file));
        }
        setCodeSigningEnvironment(*options, codeSigningPassword ? &*codeSigningPassword : nullptr);
    }
    const std::string authenticode = (options->releaseTools / "authenticode-sign").string();

    // The build: the release presets read the host, the key and the signing command from the environment.
    setEnvironment("KAVORA_SERVICE_HOST", options->serviceHost);
    setEnvironment("KAVORA_UPDATE_PUBKEY", encoding::encodeBase64(key->publicKeyFileText));
    setEnvironment("KAVORA_AUTHENTICODE_SIGN_COMMAND", codeSigned ? authenticode : "");
    if (auto built = runStep(options->buildCommand, "the release build"); !built) return built;

    const std::string& version = config::appConfig().version;
    const auto packages = release::findBuiltPackages(options->packageFolders, version);
    if (!packages) return std::unexpected(packages.error());
    ReleaseFolder folder(options->output);
    if (auto made = folder.create(); !made) return made;
    const std::string* windowsSigning = codeSigned ? &authenticode : nullptr;
    const auto nsis = publishPackage(*options, *key, packages->nsis, windowsSigning);
    if (!nsis) return std::unexpected(nsis.error());
    const auto msi = publishPackage(*options, *key, packages->msi, windowsSigning);
    if (!msi) return std::unexpected(msi.error());
    if (auto deb = publishPackage(*options, *key, packages->deb, nullptr); !deb) return std::unexpected(deb.error());

    // Each package under the platform keys that ask for its kind, checked as each program's update will read it.
    const std::string output = options->output.string();
    std::vector<std::string> manifest = {"--version",      version,
                                         "--download-url", options->downloadUrl,
                                         "--packages",     output,
                                         "--pubkey",       "@" + options->publicKeyFile,
                                         "--output",       output + "/latest.json"};
    if (options->notes) manifest.insert(manifest.end(), {"--notes", *options->notes});
    Arguments manifestArguments(std::vector<std::string_view>(manifest.begin(), manifest.end()));
    if (auto written = writeReleaseManifest(manifestArguments, OlderVersionNote::Omitted); !written) return written;
    // The Windows Package Manager's manifest, over the published (signed) installers.
    const std::string nsisName = nsis->filename().string(), msiName = msi->filename().string();
    if (auto winget = runStep(
            {(options->releaseTools / "winget-manifest").string(), "--config", options->appConfig.string(), "--version",
             version, "--publisher-url", "https://" + options->serviceHost + "/", "--output", output + "/winget",
             "--installer", "nsis," + nsis->string() + "," + options->downloadUrl + nsisName, "--installer",
             "msi," + msi->string() + "," + options->downloadUrl + msiName},
            "writing the winget manifest");
        !winget)
        return winget;
    folder.finish();

    std::cout << "release " << version << " in " << output << ": " << nsisName << ", " << msiName << ", "
              << packages->deb.filename().string() << ", their .sig files, latest.json and winget/\n";
    if (codeSigned)
        std::cout << "kavora.exe, its uninstaller, the NSIS installer and the MSI package are Authenticode-signed\n";
    else
        std::cout << "NOT Authenticode-signed: Windows will name no publisher and SmartScreen will warn (give "
                     "--codesign-pkcs12 FILE or --codesign-pkcs11-module to sign)\n";
    std::cout << "publish the packages and their .sig files under " << options->downloadUrl << "; the endpoint https://"
              << options->serviceHost << "/api/desktop/latest answers with latest.json\n";
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND(
    "release", "build, sign and describe a publishable release for Windows and Linux (./dev release runs it)",
    "usage: kavora-tool release --service-host HOST --public-key KEY.pub --secret-key KEY.key --download-url URL\n"
    "                           [--notes TEXT|@FILE] [--output DIR]\n"
    "                           [--codesign-pkcs12 FILE.p12 | --codesign-pkcs11-module MODULE.so\n"
    "                            --codesign-pkcs11-key KEY-URI --codesign-certs CHAIN.pem] [--timestamp-url URL]\n"
    "                           --packages-from DIR... --release-tools DIR --app-config FILE -- BUILD-COMMAND...\n\n"
    "Checks the options and the keys, refusing the development key (its secret half is in the repository) and a\n"
    "download URL that is not https; asks once for the password of an encrypted KEY.key and of the code-signing\n"
    "key, and checks that KEY.key belongs to KEY.pub. Then runs BUILD-COMMAND with the release's settings in its\n"
    "environment: KAVORA_SERVICE_HOST, KAVORA_UPDATE_PUBKEY (the base64 text of KEY.pub) and\n"
    "KAVORA_AUTHENTICODE_SIGN_COMMAND (authenticode-sign of the release tools, or empty), with the KAVORA_CODESIGN_*\n"
    "settings that it reads; the code-signing password is in a file that exists only in memory, for as long as\n"
    "this command runs.\n\n"
    "From the files the build left in the --packages-from folders, the NSIS installer, the MSI package and the\n"
    ".deb of this version are copied into DIR (default build-release/release, which must be empty or absent),\n"
    "the Windows ones Authenticode-signed, and each signed with KEY.key into FILE.sig, checked with KEY.pub. Then\n"
    "latest.json, as release-manifest writes it for packages published under URL, and the winget manifest\n"
    "(winget-manifest of the release tools, with the settings FILE) in DIR/winget.\n",
    &kavora::tool::run)
