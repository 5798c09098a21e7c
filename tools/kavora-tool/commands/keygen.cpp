// kavora-tool keygen: a minisign key pair for signing releases.

#include <filesystem>
#include <iostream>

#include "command.hpp"
#include "encoding/base64.hpp"
#include "files.hpp"
#include "platform/atomic_file.hpp"
#include "platform/terminal_password.hpp"
#include "signing/minisign_keys.hpp"

namespace kavora::tool {
namespace {

// Returns a password that is never empty. On a terminal it is asked for twice and the two must
// match, because a slip made without echo would lock the key; other input is read once. An empty
// password is a usage error (exit status 2), while a failed read or a mismatch becomes a Failure
// whose usage is false (exit status 1).
std::expected<std::string, Failure> newPassword(bool interactive) {
    auto password = platform::readPassword("Password for the new secret key: ");
    if (!password) return std::unexpected(password.error());
    if (password->empty()) return usageError("empty password (--unencrypted stores the key without one)");
    if (interactive) {
        const auto again = platform::readPassword("The same password again: ");
        if (!again) return std::unexpected(again.error());
        if (*again != *password) return std::unexpected(std::string("the two passwords differ"));
    }
    return password;
}

// Flags and options are taken out first, so that positional(0, 0) sees only what none of them
// claimed and refuses it. No file is written until the secret key's text exists, so a refused
// option, path or password leaves nothing behind.
Result run(Arguments& args) {
    const bool unencrypted = args.takeFlag("--unencrypted");
    const bool force = args.takeFlag("--force");
    const auto publicFile = args.takeOption("--public-key");
    if (!publicFile) return std::unexpected(publicFile.error());
    const auto secretFile = args.takeOption("--secret-key");
    if (!secretFile) return std::unexpected(secretFile.error());
    if (auto rest = args.positional(0, 0); !rest) return std::unexpected(rest.error());
    const std::string publicPath = publicFile->value_or("kavora-update.pub");
    const std::string secretPath = secretFile->value_or("kavora-update.key");
    // Both paths are checked before the password is typed and the slow derivation starts, so a
    // file that may not be replaced is reported at once.
    for (const std::string& path : {publicPath, secretPath})
        if (auto writable = checkOutputFile(path, force); !writable) return writable;

    // No value means an unencrypted key. This one optional decides the form of the key file, the
    // progress text and the closing message.
    std::optional<std::string> password;
    if (!unencrypted) {
        auto typed = newPassword(platform::standardInputIsTerminal());
        if (!typed) return std::unexpected(typed.error());
        password = std::move(*typed);
    }
    const update::MinisignKeyPair keys = update::generateMinisignKeyPair();
    // scrypt with minisign's limits takes seconds: say what the wait is for.
    if (password) std::cerr << "deriving the key from the password...";
    const auto secretText = update::secretKeyFileText(keys, password);
    // Ends the progress line before secretText is tested, so that an error text starts on a line
    // of its own.
    if (password) std::cerr << " done\n";
    if (!secretText) return std::unexpected(secretText.error());
    // Written to a new file that is its owner's only from the start, then renamed into place: a link at the
    // path is replaced, never followed.
    if (auto written = platform::writeFileAtomically(secretPath, *secretText, platform::FileAccess::OwnerOnly);
        !written)
        return std::unexpected(written.error());
    const std::string publicText = update::publicKeyFileText(keys);
    if (auto written = platform::writeFileAtomically(publicPath, publicText); !written)
        return std::unexpected(written.error());

    std::cerr << "secret key: " << secretPath << (password ? " (encrypted)" : " (NOT encrypted)") << "\n"
              << "public key: " << publicPath << ", key id " << update::keyIdText(keys.keyId) << "\n"
              << "the public key as the update settings take it (updater.publicKey):\n";
    // The value alone goes to standard output and the messages around it to standard error, so it
    // can be piped into a settings file.
    std::cout << encoding::encodeBase64(publicText) << "\n";
    return {};
}

}  // namespace
}  // namespace kavora::tool

// The arguments fill Command in the order of its fields. The qualified name reaches run although
// it is in an unnamed namespace, and that namespace lets each command file have its own run.
KAVORA_TOOL_COMMAND(
    "keygen", "create a minisign key pair for signing releases",
    "usage: kavora-tool keygen [--public-key FILE] [--secret-key FILE] [--unencrypted] [--force]\n\n"
    "Creates a minisign key pair: the public key file (default kavora-update.pub) and the secret key file\n"
    "(default kavora-update.key, readable by its owner only from the moment it exists; a link in its place is\n"
    "replaced, never followed). The secret key is encrypted with a password as\n"
    "minisign does it; the password is typed twice without echo on a terminal, or read as one line from\n"
    "standard input otherwise. --unencrypted stores the secret key without a password. Existing files are kept\n"
    "unless --force is given.\n\n"
    "Prints the public key as the update settings take it: the base64 text of the public key file.\n",
    &kavora::tool::run)
