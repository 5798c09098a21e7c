#pragma once
// Minisign key pairs and signing, for publishing releases (kavora-tool keygen and sign). The shell itself only
// verifies (update/format/minisign.hpp).
//
// Secret-key file, line 2 = base64 of 158 bytes: "Ed", the key derivation ("Sc" for scrypt, two zero bytes for
// none), "B2", a 32-byte salt, the scrypt opslimit and memlimit (8 bytes each, little-endian), then 104 bytes
// XORed with the scrypt output when a password protects the key: the key id (8), the Ed25519 secret key (64) and
// a BLAKE2b-256 checksum of "Ed", the key id and the secret key (32).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "signing/minisign_secret_key_format.hpp"
#include "update/format/minisign.hpp"

namespace kavora::update {

struct MinisignKeyPair {
    KeyId keyId{};
    std::array<std::uint8_t, minisign_format::secretKeySize> secretKey{};  // Ed25519 seed followed by the public key
    std::array<std::uint8_t, minisign_format::publicKeySize> publicKey() const;

    MinisignKeyPair() = default;
    MinisignKeyPair(const MinisignKeyPair&) = default;
    MinisignKeyPair& operator=(const MinisignKeyPair&) = default;
    ~MinisignKeyPair();  // wipes the secret key
};

// A fresh key pair with a random key id, from the system's secure random source.
MinisignKeyPair generateMinisignKeyPair();

// The key id as minisign prints it: the 8 bytes read as a little-endian number, 16 upper-case hex digits.
std::string keyIdText(const KeyId& keyId);

// "untrusted comment: minisign public key <ID>\n" and the base64 line with its LF.
std::string publicKeyFileText(const MinisignKeyPair& keys);

// The secret-key file. With a password the key is encrypted as minisign does it (scrypt with its
// "sensitive" limits: a few seconds and 1 GiB of memory); without one it is stored in the clear.
std::expected<std::string, std::string> secretKeyFileText(const MinisignKeyPair& keys,
                                                          std::optional<std::string_view> password);

// A secret-key file as read from disk, before any password was applied.
struct MinisignSecretKeyFile {
    std::array<std::uint8_t, minisign_format::secretKeyRecordSize> bytes{};
    bool encrypted() const;

    MinisignSecretKeyFile() = default;
    MinisignSecretKeyFile(const MinisignSecretKeyFile&) = default;
    MinisignSecretKeyFile& operator=(const MinisignSecretKeyFile&) = default;
    ~MinisignSecretKeyFile();
};

// Errors: "not a minisign secret key file", "unsupported key algorithm", "unsupported key derivation", and "the key
// derivation costs more than minisign's own keys (...)" for scrypt limits above the "sensitive" ones that
// minisign and secretKeyFileText write (checked here, before any password is asked for).
std::expected<MinisignSecretKeyFile, std::string> parseSecretKeyFile(std::string_view text);

// The key pair, decrypted with `password` when the file is encrypted (the password is ignored otherwise).
// Errors: "wrong password for that key" (the checksum does not match), "the secret key file is damaged" (the
// same for a key without password whose checksum is set), "out of memory deriving the key".
std::expected<MinisignKeyPair, std::string> unlockSecretKey(const MinisignSecretKeyFile& file,
                                                            std::string_view password);

// Whether `keys` may sign for a build that trusts `trustedKeyText` (the update settings' public key: base64 of a
// public-key file). The development key, whose public-key file text is `developmentKeyFile` and whose secret
// half is in the repository, signs only for a build that trusts it, which is a development build; any other
// key may sign. Error: a text saying that the development key was given to sign for a release.
std::expected<void, std::string> checkSigningKeyForBuild(const MinisignKeyPair& keys, std::string_view trustedKeyText,
                                                         std::string_view developmentKeyFile);

// A minisign signature file (four lines, each ended by LF) with a prehashed "ED" signature of `bytes`.
// Neither comment may hold a line break. The file is read back and checked against the key's public half, as
// the shell will check it, before it is returned. Error: a text saying that the signature made does not verify
// (which only a damaged secret key can cause).
std::expected<std::string, std::string> signPrehashed(const MinisignKeyPair& keys, std::span<const std::uint8_t> bytes,
                                                      std::string_view untrustedComment,
                                                      std::string_view trustedComment);
// The same for the bytes whose packageDigest is `digest` (read in pieces through a PackageDigester).
std::expected<std::string, std::string> signPrehashed(const MinisignKeyPair& keys, const PackageDigest& digest,
                                                      std::string_view untrustedComment,
                                                      std::string_view trustedComment);

}  // namespace kavora::update
