/*
 * Turns Ed25519 key pairs into minisign's text files and back, and signs package digests with
 * them. A secret key is handled as one fixed 158-byte record: secretKeyFileText fills it,
 * parseSecretKeyFile checks its header fields, and unlockSecretKey undoes the password and
 * compares the checksum. Both directions share applyPassword, which reads the salt and scrypt
 * limits out of the record itself, so those fields have to be in place before it runs. Signing
 * needs an unlocked pair, and its result is verified before it is handed out. Buffers that hold
 * key material are wiped after use, by hand or by the destructors of the two key types.
 */
#include "signing/minisign_keys.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "encoding/base64.hpp"

namespace kavora::update {
namespace {

namespace format = minisign_format;
using format::memLimitOffset;
using format::opsLimitOffset;
using format::protectedOffset;
using format::protectedSize;
using format::saltOffset;
// Counted from the start of the record, the protected part begins at 54 (2 + 2 + 2 + 32 + 8 + 8),
// so the secret key is at 62 and the checksum at 126, and 126 + 32 ends exactly at 158.
constexpr std::size_t secretKeyOffset = protectedOffset + format::keyIdSize;
constexpr std::size_t checksumOffset = secretKeyOffset + format::secretKeySize;

void initialiseSodium() {
    // A function-local static is initialised once, even with several threads, so each function
    // that needs libsodium ready can call this first at almost no cost.
    [[maybe_unused]] static const int ready = sodium_init();
}

// The view shares the memory of `bytes` without copying, so it must not outlive the array or
// vector behind it.
std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void storeLittleEndian(std::uint64_t value, std::uint8_t* out) {
    // Shifting instead of copying memory keeps the file format the same on any host: 0x0102 is
    // stored as 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t loadLittleEndian(const std::uint8_t* in) {
    std::uint64_t value = 0;
    // Starts at the most significant byte, in[7], and shifts it up as the lower ones follow; 02 01
    // and six zeros give 0x0102 again.
    for (int i = 7; i >= 0; --i) value = value << 8 | in[i];
    return value;
}

// BLAKE2b-256 of "Ed", the key id and the secret key.
std::array<std::uint8_t, format::checksumSize> checksum(const MinisignKeyPair& keys) {
    format::RecordWriter<format::algorithmSize + format::keyIdSize + format::secretKeySize> input;
    input.put(format::legacyAlgorithm).put(keys.keyId).put(keys.secretKey);
    std::array<std::uint8_t, format::checksumSize> out{};
    crypto_generichash(out.data(), out.size(), input.record().data(), input.record().size(), nullptr, 0);
    // The input buffer holds a full copy of the secret key, and RecordWriter has no destructor
    // that would wipe it.
    sodium_memzero(input.record().data(), input.record().size());
    return out;
}

// XORs the 104 protected bytes with the scrypt stream of `password`; false when memory runs out.
bool applyPassword(std::array<std::uint8_t, format::secretKeyRecordSize>& file, std::string_view password) {
    // XOR is its own inverse, so the same call encrypts a clear record and decrypts an encrypted
    // one; calling it twice with one password restores the start.
    std::array<std::uint8_t, protectedSize> stream{};
    const bool derived =
        crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), password.data(), password.size(),
                                           file.data() + saltOffset, loadLittleEndian(file.data() + opsLimitOffset),
                                           loadLittleEndian(file.data() + memLimitOffset)) == 0;
    // When the derivation fails the record is left as it was, so the caller must look at the
    // result before using the protected part.
    if (derived)
        for (std::size_t i = 0; i < protectedSize; ++i) file[protectedOffset + i] ^= stream[i];
    // Wiped on failure too: whoever has this stream and the file can recover the key without the
    // password.
    sodium_memzero(stream.data(), stream.size());
    return derived;
}

// Used for key records as well as signatures. The line break is left to the caller.
std::string signatureLine(std::span<const std::uint8_t> bytes) {
    return encoding::encodeBase64(asText(bytes));
}

}  // namespace

std::array<std::uint8_t, format::publicKeySize> MinisignKeyPair::publicKey() const {
    std::array<std::uint8_t, format::publicKeySize> key{};
    // The second half of the 64-byte secret key is the public key. It is copied, not derived from
    // the seed, so a damaged file can yield halves that do not match; signPrehashed finds that by
    // verifying its own signature.
    std::copy(secretKey.end() - format::publicKeySize, secretKey.end(), key.begin());
    return key;
}

MinisignKeyPair::~MinisignKeyPair() {
    // sodium_memzero is not optimised away, as a plain fill just before the end of an object's
    // life may be. Each copy of a pair wipes its own array.
    sodium_memzero(secretKey.data(), secretKey.size());
}

MinisignSecretKeyFile::~MinisignSecretKeyFile() {
    // Without a password these bytes contain the secret key in the clear, and unlockSecretKey
    // decrypts into an object of this type.
    sodium_memzero(bytes.data(), bytes.size());
}

bool MinisignSecretKeyFile::encrypted() const {
    // Anything but "Sc" counts as not encrypted here, which is why parseSecretKeyFile separately
    // insists on two zero bytes in that case.
    return bytes[format::derivationOffset] == 'S' && bytes[format::derivationOffset + 1] == 'c';
}

MinisignKeyPair generateMinisignKeyPair() {
    initialiseSodium();
    MinisignKeyPair keys;
    std::array<std::uint8_t, format::publicKeySize> publicKey{};
    // libsodium demands a place for the public key, but the local copy can be dropped because the
    // secret key already ends with it.
    crypto_sign_keypair(publicKey.data(), keys.secretKey.data());
    randombytes_buf(keys.keyId.data(), keys.keyId.size());
    return keys;
}

std::string keyIdText(const KeyId& keyId) {
    // Sixteen digits and the terminating zero. Leading zeros are kept, and the last byte of the id
    // is printed first: 01 02 03 04 05 06 07 08 becomes 0807060504030201.
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(loadLittleEndian(keyId.data())));
    return text;
}

std::string publicKeyFileText(const MinisignKeyPair& keys) {
    format::RecordWriter<format::publicKeyRecordSize> record;
    record.put(format::legacyAlgorithm).put(keys.keyId).put(keys.publicKey());
    return "untrusted comment: minisign public key " + keyIdText(keys.keyId) + "\n" + signatureLine(record.record()) +
           "\n";
}

std::expected<std::string, std::string> secretKeyFileText(const MinisignKeyPair& keys,
                                                          std::optional<std::string_view> password) {
    initialiseSodium();
    MinisignSecretKeyFile file;
    auto& b = file.bytes;
    std::ranges::copy(format::legacyAlgorithm, b.begin());
    b[format::checksumAlgorithmOffset] = 'B', b[format::checksumAlgorithmOffset + 1] = '2';
    std::ranges::copy(keys.keyId, b.begin() + protectedOffset);
    std::ranges::copy(keys.secretKey, b.begin() + secretKeyOffset);
    // The checksum is taken over the clear key and then encrypted along with it, which lets
    // unlockSecretKey recognise a wrong password. It is also written when there is no password.
    std::ranges::copy(checksum(keys), b.begin() + checksumOffset);
    // Without a password the derivation bytes, salt and limits keep the zeros the record was
    // created with. With one, the salt and both limits must be stored before applyPassword, which
    // reads them from `b`.
    if (password) {
        b[format::derivationOffset] = 'S', b[format::derivationOffset + 1] = 'c';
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
    // If there is no second line feed, find returns npos and substr keeps the whole rest, so a
    // file lacking its final line break is still read. Later lines are ignored.
    line = line.substr(0, line.find('\n'));
    // Accepts files saved with CRLF line ends.
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto decoded = encoding::decodeBase64(line);
    if (!decoded || decoded->size() != format::secretKeyRecordSize) {
        // Text of the wrong length may still be part of a real key, so it is wiped before the
        // refusal.
        if (decoded) sodium_memzero(decoded->data(), decoded->size());
        return std::unexpected(std::string("not a minisign secret key file"));
    }
    MinisignSecretKeyFile file;
    std::ranges::copy(*decoded, file.bytes.begin());
    sodium_memzero(decoded->data(), decoded->size());
    const auto& b = file.bytes;
    if (!std::equal(format::legacyAlgorithm.begin(), format::legacyAlgorithm.end(), b.begin()) ||
        b[format::checksumAlgorithmOffset] != 'B' || b[format::checksumAlgorithmOffset + 1] != '2')
        return std::unexpected(std::string("unsupported key algorithm"));
    if (!file.encrypted() && !(b[format::derivationOffset] == 0 && b[format::derivationOffset + 1] == 0))
        return std::unexpected(std::string("unsupported key derivation"));
    // The file sets the cost of deriving its key. minisign and keygen write scrypt's "sensitive" limits; more
    // would only let a hostile file hold the tool for minutes and take memory without bound.
    if (file.encrypted() &&
        (loadLittleEndian(b.data() + opsLimitOffset) > crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE ||
         loadLittleEndian(b.data() + memLimitOffset) > crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE))
        return std::unexpected(
            std::string("the key derivation costs more than minisign's own keys (at most ") +
            std::to_string(crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE) + " operations and " +
            std::to_string(crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE >> 20) + " MiB of memory)");
    return file;
}

std::expected<MinisignKeyPair, std::string> unlockSecretKey(const MinisignSecretKeyFile& file,
                                                            std::string_view password) {
    initialiseSodium();
    // Decryption works on a copy, so `file` stays encrypted and can be tried again with another
    // password; the copy is wiped when it goes out of scope.
    MinisignSecretKeyFile plain = file;
    if (file.encrypted() && !applyPassword(plain.bytes, password))
        return std::unexpected(std::string("out of memory deriving the key"));
    MinisignKeyPair keys;
    // The reader hands out fields in sequence, so the key id has to be taken before the secret
    // key.
    format::RecordReader protectedPart(std::span(plain.bytes).subspan(protectedOffset));
    keys.keyId = protectedPart.take<format::keyIdSize>();
    keys.secretKey = protectedPart.take<format::secretKeySize>();
    const auto stored = std::span(plain.bytes).subspan(checksumOffset, format::checksumSize);
    // minisign leaves the checksum of a key without password at zero.
    const bool unchecked = !file.encrypted() && std::ranges::all_of(stored, [](std::uint8_t b) { return b == 0; });
    // A wrong password is not noticed while decrypting: it merely yields other bytes, whose
    // checksum does not match. The all-zero exception applies to unencrypted files alone.
    if (!unchecked && !std::ranges::equal(stored, checksum(keys)))
        return std::unexpected(
            std::string(file.encrypted() ? "wrong password for that key" : "the secret key file is damaged"));
    return keys;
}

std::expected<void, std::string> checkSigningKeyForBuild(const MinisignKeyPair& keys, std::string_view trustedKeyText,
                                                         std::string_view developmentKeyFile) {
    const auto development = parseMinisignPublicKey(developmentKeyFile);
    // A key counts as the development key when both its id and its public half match; every other
    // key is let through here, without a look at the trusted key.
    if (!development || development->keyId != keys.keyId || development->key != keys.publicKey()) return {};
    // The trusted key is a whole public-key file wrapped in base64 once more, hence decoding
    // before parsing. If either step fails, the development key is refused.
    const auto trustedFile = encoding::decodeBase64(trustedKeyText);
    if (trustedFile) {
        const auto trusted = parseMinisignPublicKey(asText(*trustedFile));
        if (trusted && trusted->keyId == development->keyId && trusted->key == development->key) return {};
    }
    return std::unexpected(std::string(
        "this is the development key, whose secret half is in the repository (tests/fixtures/update-signing): "
        "this build is a release that trusts its own update key (KAVORA_UPDATE_PUBKEY), so sign with that key"));
}

std::expected<std::string, std::string> signPrehashed(const MinisignKeyPair& keys, std::span<const std::uint8_t> bytes,
                                                      std::string_view untrustedComment,
                                                      std::string_view trustedComment) {
    return signPrehashed(keys, packageDigest(bytes), untrustedComment, trustedComment);
}

std::expected<std::string, std::string> signPrehashed(const MinisignKeyPair& keys, const PackageDigest& digest,
                                                      std::string_view untrustedComment,
                                                      std::string_view trustedComment) {
    initialiseSodium();
    std::array<std::uint8_t, format::signatureSize> signature{};
    // What gets signed is the digest, not the package, so a large package need not be in memory.
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), keys.secretKey.data());
    format::RecordWriter<format::signatureRecordSize> record;
    record.put(format::prehashedAlgorithm).put(keys.keyId).put(signature);

    // The second signature covers the first signature's 64 bytes followed by the trusted comment,
    // binding that comment to this package. The untrusted comment is covered by neither.
    std::vector<std::uint8_t> commented(signature.begin(), signature.end());
    commented.insert(commented.end(), trustedComment.begin(), trustedComment.end());
    std::array<std::uint8_t, format::signatureSize> global{};
    crypto_sign_detached(global.data(), nullptr, commented.data(), commented.size(), keys.secretKey.data());

    std::string file = "untrusted comment: " + std::string(untrustedComment) + "\n" + signatureLine(record.record()) +
                       "\ntrusted comment: " + std::string(trustedComment) + "\n" + signatureLine(global) + "\n";

    // Read back as the shell reads it: a secret key whose halves do not belong together signs nothing that
    // any build would accept, and is better found now than by every user's updater.
    const MinisignPublicKey publicKey{format::legacyAlgorithm, keys.keyId, keys.publicKey()};
    const auto parsed = parseMinisignSignature(file);
    // The digest stands in for the package contents, which are not available here. If parsing
    // failed, its error is passed on in the same form, so one test below handles both cases.
    const auto checked = parsed ? checkMinisignSignature(*parsed, publicKey, {}, &digest)
                                : std::expected<void, UpdateError>(std::unexpected(parsed.error()));
    if (!checked)
        return std::unexpected("the signature just made does not verify with the key's public half (" +
                               checked.error().message + "): the secret key file is damaged");
    return file;
}

}  // namespace kavora::update
