// kavora-tool sign: a minisign signature of a release package.

#include <iostream>

#include "command.hpp"
#include "config/app_config.hpp"
#include "encoding/base64.hpp"
#include "files.hpp"
#include "key_ids.hpp"
#include "package_files.hpp"
#include "platform/terminal_password.hpp"
#include "secret_keys.hpp"

namespace kavora::tool {
namespace {

// The signature text is made once and used twice: written as it is to the signature file, then
// printed as base64 for the update manifest. Every step returns its failure at once, so nothing is
// written or printed until the key, the digest and the comment have all been accepted.
Result run(Arguments& args) {
    const auto secretFile = args.takeOption("--secret-key");
    if (!secretFile) return std::unexpected(secretFile.error());
    const auto output = args.takeOption("--output");
    if (!output) return std::unexpected(output.error());
    const auto comment = args.takeOption("--trusted-comment");
    if (!comment) return std::unexpected(comment.error());
    const bool force = args.takeFlag("--force");
    const auto rest = args.positional(1, 1);
    if (!rest) return std::unexpected(rest.error());
    if (!*secretFile) return usageError("--secret-key FILE is required");
    const std::filesystem::path file((*rest)[0]);
    // For app.deb the default is app.deb.minisig. The release-manifest command looks for
    // app.deb.sig instead, so a package meant for it needs --output app.deb.sig.
    const std::string signatureFile = output->value_or(file.string() + ".minisig");

    const std::string trustedComment = comment->value_or(packageTrustedComment(file));
    // A minisign file is read line by line, so a break inside the comment would push the lines
    // after it out of place. The default comment passes through this check too.
    if (trustedComment.find_first_of("\r\n") != std::string::npos)
        return usageError("the trusted comment must be one line");

    // Every argument is checked before a password is asked for.
    const auto digest = digestPackageFile(file);
    if (!digest) return std::unexpected(digest.error());
    // writeWholeFile makes this check again at the end. Making it here as well refuses an existing
    // file before the password is typed.
    if (auto writable = checkOutputFile(signatureFile, force); !writable) return writable;
    const auto keyFile = readSecretKeyFile(**secretFile);
    if (!keyFile) return std::unexpected(keyFile.error());
    // Stays empty for a key that is not encrypted, and is passed on to the unlocking all the same.
    std::string password;
    if (keyFile->encrypted()) {
        auto typed = platform::readPassword("Password: ");
        if (!typed) return std::unexpected(typed.error());
        password = std::move(*typed);
    }
    const auto keys = unlockSecretKeyFile(*keyFile, password);
    if (!keys) return std::unexpected(keys.error());
    // Needs the unlocked key, and comes before the signing so that a key this build does not
    // accept leaves no signature file behind.
    if (auto allowed =
            update::checkSigningKeyForBuild(*keys, config::appConfig().updater.updatePublicKey, developmentKeyFile);
        !allowed)
        return std::unexpected(**secretFile + ": " + allowed.error());

    // Signs the digest taken above, so a change to the package after that reading is not covered
    // by the signature.
    const auto signature = signPackageDigest(*keys, *digest, trustedComment);
    if (!signature) return std::unexpected(**secretFile + ": " + signature.error().text);
    if (auto written = writeWholeFile(signatureFile, *signature, force); !written) return written;
    // Goes to standard error so that standard output holds the base64 line alone and a script can
    // capture it whole.
    std::cerr << "signature: " << signatureFile << ", key id " << update::keyIdText(keys->keyId) << "\n";
    std::cout << encoding::encodeBase64(*signature) << "\n";
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND(
    "sign", "sign a release package with a minisign secret key",
    "usage: kavora-tool sign FILE --secret-key KEYFILE [--output SIGFILE] [--trusted-comment TEXT] [--force]\n\n"
    "Signs FILE with a prehashed (\"ED\") minisign signature and writes the signature file SIGFILE (default\n"
    "FILE.minisig); an existing SIGFILE is kept unless --force is given. The trusted comment records the time\n"
    "and the file name (\"timestamp:<seconds>\\tfile:<name>\\thashed\") unless --trusted-comment gives another\n"
    "line. An encrypted secret key asks for its password (without echo on a terminal, else one line from\n"
    "standard input) and says while the key is derived from it. The development key signs only for a build\n"
    "that trusts it. FILE is read in pieces and may be at most 4 GiB, more than any release package.\n\n"
    "Prints the signature as the update manifest carries it: the base64 text of the signature file; standard\n"
    "error names the file written and the key id.\n",
    &kavora::tool::run)
