#pragma once
// Minisign public keys and signatures, and the signature check of a downloaded release package.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "update/format/minisign_format.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

// The SignatureCheck message texts.
inline constexpr std::string_view invalidMinisignEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view unsupportedSignatureAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view signatureFromOtherKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view signatureVerificationFailed = "The signature verification failed";

using KeyId = std::array<std::uint8_t, minisign_format::keyIdSize>;
// A package's BLAKE2b-512 digest, which a prehashed ("ED") signature signs.
using PackageDigest = std::array<std::uint8_t, minisign_format::digestSize>;

// Line 2 of a public-key file: "Ed" (or "ED"), the key id and the Ed25519 public key.
struct MinisignPublicKey {
    minisign_format::Algorithm algorithm{};
    KeyId keyId{};
    std::array<std::uint8_t, minisign_format::publicKeySize> key{};
};

// The four lines of a signature file. `algorithm` is "Ed" (the signature covers the bytes themselves) or
// "ED" (it covers their BLAKE2b-512 digest); the parser does not judge it.
struct MinisignSignature {
    minisign_format::Algorithm algorithm{};
    KeyId keyId{};
    std::array<std::uint8_t, minisign_format::signatureSize> signature{};
    std::string trustedComment;  // the text after "trusted comment: "
    std::array<std::uint8_t, minisign_format::signatureSize> globalSignature{};
};

// The digest of `bytes` that a prehashed signature of them signs.
PackageDigest packageDigest(std::span<const std::uint8_t> bytes);

// packageDigest over bytes that come in pieces: after add() with every piece in order, finish() returns the
// digest of them all. finish() ends the digester's use; it never fails.
class PackageDigester {
public:
    PackageDigester();
    void add(std::span<const std::uint8_t> piece);
    PackageDigest finish();

private:
    // libsodium's BLAKE2b state, kept opaque here (its size and alignment are checked where it is used).
    alignas(64) std::array<unsigned char, 384> state_{};
};

// A release's signature text (base64 of a signature file, as a release announces it) read once, for both the
// choice of how to digest the download and its check: the signature file, or the first error reading it met:
// SignatureEncoding (the base64), SignatureText (the UTF-8), SignatureCheck (the file, as parseMinisignSignature
// says). verifyPackageSignature reports such an error only after those of the key, in the order it promises.
using PackageSignature = std::expected<MinisignSignature, UpdateError>;
PackageSignature readPackageSignature(std::string_view signatureText);

// Whether `signature` is a well-formed prehashed ("ED") signature, whose check needs only the package's digest.
// False for anything else, including a signature that verifyPackageSignature will refuse: this only decides
// whether to digest a download as it arrives.
bool signsPackageDigest(const PackageSignature& signature);

// Parse the text of a minisign public-key file (already out of its outer base64 layer). Lines end with LF, a
// CR just before an LF is dropped, and a last line without LF counts. Errors (kind SignatureCheck):
// invalidMinisignEncoding for a missing line or a line 2 that is not base64 of 42 bytes,
// unsupportedSignatureAlgorithm for an algorithm other than "Ed" or "ED".
std::expected<MinisignPublicKey, UpdateError> parseMinisignPublicKey(std::string_view text);

// Parse the text of a minisign signature file (already out of its outer base64 layer). Error (kind
// SignatureCheck): invalidMinisignEncoding for a missing line, a line 2 that is not base64 of 74 bytes, a line 3
// without the "trusted comment: " prefix, or a line 4 that is not base64 of 64 bytes.
std::expected<MinisignSignature, UpdateError> parseMinisignSignature(std::string_view text);

// Checks the minisign signature of a release package. `signatureText` and `publicKeyText` are standard base64
// of a minisign signature file and of a minisign public-key file. The checks run in this order and the first
// failure is returned:
//   the key's base64 (SignatureEncoding) and UTF-8 (SignatureText), the key file (SignatureCheck);
//   the signature's base64 (SignatureEncoding) and UTF-8 (SignatureText), the signature file (SignatureCheck);
//   the signature algorithm, the key id, the signature over the bytes (or their BLAKE2b-512 digest), the
//   global signature over the signature and the trusted comment (all SignatureCheck).
// `digest`, when given, is packageDigest(bytes), computed as the bytes arrived.
std::expected<void, UpdateError> verifyPackageSignature(std::span<const std::uint8_t> bytes,
                                                        std::string_view signatureText, std::string_view publicKeyText,
                                                        const PackageDigest* digest = nullptr);
// The same with the signature text already read (readPackageSignature): the checks and their order are those above.
std::expected<void, UpdateError> verifyPackageSignature(std::span<const std::uint8_t> bytes,
                                                        const PackageSignature& signature,
                                                        std::string_view publicKeyText,
                                                        const PackageDigest* digest = nullptr);

// The checks of verifyPackageSignature after both files have been read, in the same order and with the same
// errors. `digest`, when given, is packageDigest(bytes), which a prehashed signature then need not compute again.
std::expected<void, UpdateError> checkMinisignSignature(const MinisignSignature& signature,
                                                        const MinisignPublicKey& key,
                                                        std::span<const std::uint8_t> bytes,
                                                        const PackageDigest* digest = nullptr);

}  // namespace kavora::update
