// kavora-tool verify: the shell's own signature check, run on a file.

#include <iostream>
#include <span>

#include "command.hpp"
#include "config/app_config.hpp"
#include "files.hpp"
#include "minisign_texts.hpp"
#include "update/minisign.hpp"

namespace kavora::tool {
namespace {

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
                                       wrappedMinisignText(*signatureText), wrappedMinisignText(*keyText));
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
