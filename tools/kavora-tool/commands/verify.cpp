// kavora-tool verify: the shell's own signature check, run on a file.

#include <iostream>
#include <span>

#include "command.hpp"
#include "config/app_config.hpp"
#include "encoding/base64.hpp"
#include "files.hpp"
#include "update/minisign.hpp"

namespace kavora::tool {
namespace {

// TEXT or @FILE.
std::expected<std::string, std::string> textOrFile(const std::string& value) {
    if (!value.starts_with('@')) return value;
    auto content = readWholeFile(value.substr(1));
    if (!content) return content;
    // A base64 text saved to a file usually ends with a line break.
    while (!content->empty() && (content->back() == '\n' || content->back() == '\r')) content->pop_back();
    return content;
}

// The base64-wrapped form that the shell reads: a plain minisign file is wrapped, and a bare public key line
// (as minisign's -P takes it) gets the comment line a key file starts with.
std::string wrapped(std::string text) {
    if (text.starts_with("untrusted comment:")) return encoding::encodeBase64(text + "\n");
    if (const auto bytes = encoding::decodeBase64(text);
        bytes && bytes->size() == 42 && (*bytes)[0] == 'E' && ((*bytes)[1] == 'd' || (*bytes)[1] == 'D'))
        return encoding::encodeBase64("untrusted comment: minisign public key\n" + text + "\n");
    return text;
}

Result run(Arguments& args) {
    const auto signature = args.takeOption("--signature");
    if (!signature) return std::unexpected(signature.error());
    const auto publicKey = args.takeOption("--pubkey");
    if (!publicKey) return std::unexpected(publicKey.error());
    const auto rest = args.positional(1, 1);
    if (!rest) return std::unexpected(rest.error());
    if (!*signature) return std::unexpected(std::string("--signature TEXT|@FILE is required"));

    const auto signatureText = textOrFile(**signature);
    if (!signatureText) return std::unexpected(signatureText.error());
    auto keyText = publicKey->has_value()
                       ? textOrFile(**publicKey)
                       : std::expected<std::string, std::string>(config::appConfig().updater.updatePublicKey);
    if (!keyText) return std::unexpected(keyText.error());
    const auto bytes = readWholeFile(std::string((*rest)[0]));
    if (!bytes) return std::unexpected(bytes.error());

    const auto verified =
        update::verifyPackageSignature(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
                                       wrapped(*signatureText), wrapped(*keyText));
    if (!verified) return std::unexpected(verified.error().message);
    std::cout << "ok\n";
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND(
    "verify", "check a release package's signature as the shell does",
    "usage: kavora-tool verify FILE --signature TEXT|@FILE [--pubkey TEXT|@FILE]\n\n"
    "Checks the minisign signature of FILE with the shell's own verification and prints \"ok\", or fails with\n"
    "the shell's error text. The signature and the public key are given as text or as @FILE, in the form the\n"
    "update manifest and the update settings carry them (base64 of the minisign file) or as plain minisign\n"
    ".minisig and .pub files; a bare public key line as minisign's -P takes it works too. Without --pubkey the\n"
    "public key built into this build is used.\n",
    &kavora::tool::run)
