// kavora-tool verify: the shell's own signature check, run on a file.

#include <iostream>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "config/app_config.hpp"
#include "files.hpp"
#include "key_ids.hpp"
#include "minisign_texts.hpp"
#include "package_files.hpp"
#include "update/format/minisign.hpp"

namespace kavora::tool {
namespace {

// Failures come at two levels: the outer result of verifyPackageFile says whether the check could
// be carried out, the inner one whether the signature was accepted. Only the inner one gets key
// ids and hints added to its text. Either way the function returns before anything reaches
// standard output.
Result run(Arguments& args) {
    const auto signature = args.takeOption("--signature");
    if (!signature) return std::unexpected(signature.error());
    const auto publicKey = args.takeOption("--pubkey");
    if (!publicKey) return std::unexpected(publicKey.error());
    const bool json = args.takeFlag("--json");
    const auto rest = args.positional(1, 1);
    if (!rest) return std::unexpected(rest.error());
    if (!*signature) return usageError("--signature TEXT|@FILE is required");

    const auto signatureText = textOrFile(**signature);
    if (!signatureText) return std::unexpected(signatureText.error());
    // The type is spelled out because both branches must give the same one: textOrFile may fail,
    // while the built-in key is simply a value.
    auto keyText = publicKey->has_value()
                       ? textOrFile(**publicKey)
                       : std::expected<std::string, Failure>(config::appConfig().updater.updatePublicKey);
    if (!keyText) return std::unexpected(keyText.error());
    // Both texts may come as base64 or as plain minisign files. The check, the key ids in the
    // error and the JSON output all use these wrapped forms, while the hints below use the
    // arguments as they were typed.
    const std::string wrappedSignature = wrappedMinisignText(*signatureText);
    const std::string wrappedKey = wrappedMinisignText(*keyText);
    const auto checked = verifyPackageFile(std::string((*rest)[0]), wrappedSignature, wrappedKey);
    if (!checked) return std::unexpected(checked.error());
    const auto& verified = *checked;
    if (!verified) {
        std::string text = verified.error().message;
        const std::string keyName = *publicKey ? "the key given" : "the built-in key";
        // The case is recognised by its whole message, so the text must still equal the constant
        // here; anything appended earlier would lose the two key ids. An id that cannot be read is
        // shown as "?".
        if (text == update::signatureFromOtherKey)
            text += ": the signature is from key " + signatureKeyId(wrappedSignature).value_or("?") + ", " + keyName +
                    " is key " + publicKeyId(wrappedKey).value_or("?");
        // Text that is no base64 at all is a slip on the command line, such as a file named without its "@".
        std::string hint = undecodableTextHint(**signature, "signature", "--signature @" + **signature);
        // Without --pubkey the key was not typed by the user, so there is no argument to correct.
        // With "--pubkey my.pub" the name itself is taken as the key text, and the hint offers
        // "--pubkey @my.pub".
        if (*publicKey) hint += undecodableTextHint(**publicKey, "public key", "--pubkey @" + **publicKey);
        // The second argument is true just when a hint was added, which keeps a slip in the
        // arguments apart from a signature that was refused.
        return std::unexpected(Failure(text + hint, !hint.empty()));
    }
    if (json) {
        // Decodes the text that has just passed verification, which is why neither result is
        // tested before use. This block has to stay after the check of verified.
        const auto parsed = encoding::decodeBase64(wrappedSignature);
        const auto file = update::parseMinisignSignature(std::string(parsed->begin(), parsed->end()));
        // ordered_json keeps the keys in the order written here, where the plain json type would
        // sort them by name.
        std::cout << nlohmann::ordered_json{{"verified", true},
                                            {"keyId", update::keyIdText(file->keyId)},
                                            {"trustedComment", file->trustedComment}}
                         .dump()
                  << "\n";
    } else {
        std::cout << "ok\n";
    }
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND(
    "verify", "check a release package's signature as the shell does",
    "usage: kavora-tool verify FILE --signature TEXT|@FILE [--pubkey TEXT|@FILE] [--json]\n\n"
    "Checks the minisign signature of FILE with the shell's own verification and prints \"ok\", or fails with\n"
    "the shell's error text. The signature and the public key are given as text or as @FILE, in the form the\n"
    "update manifest and the update settings carry them (base64 of the minisign file) or as plain minisign\n"
    ".minisig and .pub files; a bare public key line as minisign's -P takes it works too. Without --pubkey the\n"
    "public key built into this build is used. A signature made by another key names both key ids.\n"
    "FILE may be at most 4 GiB, more than any release package; it is read in pieces, except for a signature\n"
    "over the bytes themselves (minisign's legacy form), which is checked in memory for files up to 1 GiB.\n\n"
    "--json prints {\"verified\": true, \"keyId\": ..., \"trustedComment\": ...} in place of \"ok\"; a failure is\n"
    "the same error line and exit status either way.\n",
    &kavora::tool::run)
