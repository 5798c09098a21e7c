#include "update/minisign_keys.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "encoding/base64.hpp"

namespace kavora::update {
namespace {

constexpr std::size_t keyIdOffset = 54;
constexpr std::size_t encryptedLength = 104;  // key id, secret key, checksum
constexpr std::size_t saltOffset = 6;
constexpr std::size_t opsLimitOffset = 38;
constexpr std::size_t memLimitOffset = 46;

void initialiseSodium() {
    // A function-local static is initialised once, even when several threads arrive together, so
    // each entry point that needs libsodium can call this freely.
    [[maybe_unused]] static const int ready = sodium_init();
}

// The view owns nothing: `bytes` must outlive it.
std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes exactly 8 bytes, lowest first, whatever the machine's byte order: 258 becomes 02 01 and
// six zeros.
void storeLittleEndian(std::uint64_t value, std::uint8_t* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t loadLittleEndian(const std::uint8_t* in) {
    std::uint64_t value = 0;
    // Starts at the highest byte, so that in[0] ends up lowest: 02 01 and six zeros give 1 << 8 |
    // 2 = 258.
    for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

// BLAKE2b-256 of "Ed", the key id and the secret key.
std::array<std::uint8_t, 32> checksum(const MinisignKeyPair& keys) {
    std::array<std::uint8_t, 2 + 8 + 64> input{'E', 'd'};
    std::ranges::copy(keys.keyId, input.begin() + 2);
    std::ranges::copy(keys.secretKey, input.begin() + 10);
    std::array<std::uint8_t, 32> out{};
    crypto_generichash(out.data(), out.size(), input.data(), input.size(), nullptr, 0);
    sodium_memzero(input.data(), input.size());
    return out;
}

// XORs the 104 protected bytes with the scrypt stream of `password`; false when memory runs out.
bool applyPassword(std::array<std::uint8_t, 158>& file, std::string_view password) {
    std::array<std::uint8_t, encryptedLength> stream{};
    const bool derived =
        crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           file.data() + saltOffset, loadLittleEndian(file.data() + opsLimitOffset),
                                           loadLittleEndian(file.data() + memLimitOffset)) == 0;
    if (derived)
        for (std::size_t i = 0; i < encryptedLength; ++i) file[keyIdOffset + i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
    return derived;
}

std::string signatureLine(std::span<const std::uint8_t> bytes) {
    return encoding::encodeBase64(asText(bytes));
}

}  // namespace

std::array<std::uint8_t, 32> MinisignKeyPair::publicKey() const {
    std::array<std::uint8_t, 32> key{};
    std::copy(secretKey.begin() + 32, secretKey.end(), key.begin());
    return key;
}

MinisignKeyPair::~MinisignKeyPair() {
    // Runs for every copy of a key pair. sodium_memzero is used because a plain memset of dying
    // memory may be optimised away.
    sodium_memzero(secretKey.data(), secretKey.size());
}

MinisignSecretKeyFile::~MinisignSecretKeyFile() {
    // The record can hold the key in the clear: when it has no password, and in the decrypted copy
    // that unlockSecretKey makes.
    sodium_memzero(bytes.data(), bytes.size());
}

bool MinisignSecretKeyFile::encrypted() const {
    return bytes[2] == 'S' && bytes[3] == 'c';
}

MinisignKeyPair generateMinisignKeyPair() {
    initialiseSodium();
    MinisignKeyPair keys;
    std::array<std::uint8_t, 32> publicKey{};
    crypto_sign_keypair(publicKey.data(), keys.secretKey.data());
    randombytes_buf(keys.keyId.data(), keys.keyId.size());
    return keys;
}

std::string keyIdText(const KeyId& keyId) {
    // 16 digits and the terminating zero. The bytes EF CD AB 89 67 45 23 01 print as
    // 0123456789ABCDEF.
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(loadLittleEndian(keyId.data())));
    return text;
}

std::string publicKeyFileText(const MinisignKeyPair& keys) {
    std::array<std::uint8_t, 42> line{'E', 'd'};
    std::ranges::copy(keys.keyId, line.begin() + 2);
    std::ranges::copy(keys.publicKey(), line.begin() + 10);
    return "untrusted comment: minisign public key " + keyIdText(keys.keyId) + "\n" + signatureLine(line) + "\n";
}

std::expected<std::string, std::string> secretKeyFileText(const MinisignKeyPair& keys,
                                                          std::optional<std::string_view> password) {
    initialiseSodium();
    MinisignSecretKeyFile file;
    auto& b = file.bytes;
    b[0] = 'E', b[1] = 'd', b[4] = 'B', b[5] = '2';
    std::ranges::copy(keys.keyId, b.begin() + keyIdOffset);
    std::ranges::copy(keys.secretKey, b.begin() + keyIdOffset + 8);
    std::ranges::copy(checksum(keys), b.begin() + keyIdOffset + 72);
    if (password) {
        b[2] = 'S', b[3] = 'c';
        randombytes_buf(b.data() + saltOffset, crypto_pwhash_scryptsalsa208sha256_SALTBYTES);
        storeLittleEndian(crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE, b.data() + opsLimitOffset);
        storeLittleEndian(crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE, b.data() + memLimitOffset);
        if (!applyPassword(b, *password)) return std::unexpected(std::string("out of memory deriving the key"));
    }
    return std::string("untrusted comment: minisign encrypted secret key\n") + signatureLine(b) + "\n";
}

std::expected<MinisignSecretKeyFile, std::string> parseSecretKeyFile(std::string_view text) {
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string_view::npos) return std::unexpected(std::string("not a minisign secret key file"));
    std::string_view line = text.substr(firstEnd + 1);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto decoded = encoding::decodeBase64(line);
    if (!decoded || decoded->size() != 158) {
        if (decoded) sodium_memzero(decoded->data(), decoded->size());
        return std::unexpected(std::string("not a minisign secret key file"));
    }
    MinisignSecretKeyFile file;
    std::ranges::copy(*decoded, file.bytes.begin());
    sodium_memzero(decoded->data(), decoded->size());
    const auto& b = file.bytes;
    if (b[0] != 'E' || b[1] != 'd' || b[4] != 'B' || b[5] != '2')
        return std::unexpected(std::string("unsupported key algorithm"));
    if (!file.encrypted() && !(b[2] == 0 && b[3] == 0))
        return std::unexpected(std::string("unsupported key derivation"));
    // The file sets the cost of deriving its key. minisign and keygen write scrypt's "sensitive" limits; more
    // would only let a hostile file hold the tool for minutes and take memory without bound.
    if (file.encrypted() &&
        (loadLittleEndian(b.data() + opsLimitOffset) > crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE ||
         loadLittleEndian(b.data() + memLimitOffset) > crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE))
        return std::unexpected(std::string("the key derivation costs more than minisign's own keys (at most ") +
                               std::to_string(crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE) +
                               " operations and " +
                               std::to_string(crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE >> 20) +
                               " MiB of memory)");
    return file;
}

std::expected<MinisignKeyPair, std::string> unlockSecretKey(const MinisignSecretKeyFile& file,
                                                            std::string_view password) {
    initialiseSodium();
    MinisignSecretKeyFile plain = file;
    if (file.encrypted() && !applyPassword(plain.bytes, password))
        return std::unexpected(std::string("out of memory deriving the key"));
    MinisignKeyPair keys;
    std::copy_n(plain.bytes.begin() + keyIdOffset, 8, keys.keyId.begin());
    std::copy_n(plain.bytes.begin() + keyIdOffset + 8, 64, keys.secretKey.begin());
    const auto stored = std::span(plain.bytes).subspan(keyIdOffset + 72, 32);
    // minisign leaves the checksum of a key without password at zero.
    const bool unchecked = !file.encrypted() && std::ranges::all_of(stored, [](std::uint8_t b) { return b == 0; });
    if (!unchecked && !std::ranges::equal(stored, checksum(keys)))
        return std::unexpected(
            std::string(file.encrypted() ? "wrong password for that key" : "the secret key file is damaged"));
    return keys;
}

std::expected<void, std::string> checkSigningKeyForBuild(const MinisignKeyPair& keys, std::string_view trustedKeyText,
                                                         std::string_view developmentKeyFile) {
    const auto development = parseMinisignPublicKey(developmentKeyFile);
    // Both the id and the key must match for `keys` to count as the development key.
    if (!development || development->keyId != keys.keyId || development->key != keys.publicKey()) return {};
    // The setting wraps a whole public-key file in base64, so it is decoded here and its key line
    // again by the parser. If either step fails, the development key is refused.
    const auto trustedFile = encoding::decodeBase64(trustedKeyText);
    if (trustedFile) {
        const auto trusted = parseMinisignPublicKey(asText(*trustedFile));
        if (trusted && trusted->keyId == development->keyId && trusted->key == development->key) return {};
    }
    return std::unexpected(std::string(
        "this is the development key, whose secret half is in the repository (tests/fixtures/update-signing): "
        "this build is a release that trusts its own update key (KAVORA_UPDATE_PUBKEY), so sign with that key"));
}

std::string signPrehashed(const MinisignKeyPair& keys, std::span<const std::uint8_t> bytes,
                          std::string_view untrustedComment, std::string_view trustedComment) {
    initialiseSodium();
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);

    std::array<std::uint8_t, 74> line{'E', 'D'};
    std::ranges::copy(keys.keyId, line.begin() + 2);
    crypto_sign_detached(line.data() + 10, nullptr, digest.data(), digest.size(), keys.secretKey.data());

    std::vector<std::uint8_t> commented(line.begin() + 10, line.end());
    commented.insert(commented.end(), trustedComment.begin(), trustedComment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, commented.data(), commented.size(), keys.secretKey.data());

    return "untrusted comment: " + std::string(untrustedComment) + "\n" + signatureLine(line) +
           "\ntrusted comment: " + std::string(trustedComment) + "\n" + signatureLine(global) + "\n";
}

}  // namespace kavora::update
