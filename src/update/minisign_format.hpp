#pragma once
// The binary records inside minisign's files (https://jedisct1.github.io/minisign/): the second line of each file
// is base64 of one record, whose fields follow one another with these sizes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavora::update::minisign_format {

inline constexpr std::size_t algorithmSize = 2;
inline constexpr std::size_t keyIdSize = 8;
inline constexpr std::size_t publicKeySize = 32;  // Ed25519
inline constexpr std::size_t secretKeySize = 64;  // Ed25519: the seed, then the public key
inline constexpr std::size_t signatureSize = 64;  // Ed25519
inline constexpr std::size_t digestSize = 64;     // BLAKE2b-512: what a prehashed signature signs
inline constexpr std::size_t checksumSize = 32;   // BLAKE2b-256 of a secret key's algorithm, key id and key

using Algorithm = std::array<std::uint8_t, algorithmSize>;
inline constexpr Algorithm legacyAlgorithm{'E', 'd'};     // signs the bytes themselves
inline constexpr Algorithm prehashedAlgorithm{'E', 'D'};  // signs their BLAKE2b-512 digest

// Public-key file: algorithm ("Ed"), key id, public key.
inline constexpr std::size_t publicKeyRecordSize = algorithmSize + keyIdSize + publicKeySize;
// Signature file, line 2: algorithm ("Ed" or "ED"), key id, signature. Line 4, the global signature, is a bare
// signature over line 2's signature followed by the trusted comment.
inline constexpr std::size_t signatureRecordSize = algorithmSize + keyIdSize + signatureSize;

// Secret-key file: algorithm ("Ed"), key derivation ("Sc" for scrypt, two zero bytes for none), checksum
// algorithm ("B2"), scrypt's salt, opslimit and memlimit (little-endian), then the part a password protects:
// key id, secret key, checksum.
inline constexpr std::size_t derivationOffset = algorithmSize;
inline constexpr std::size_t checksumAlgorithmOffset = derivationOffset + 2;
inline constexpr std::size_t saltOffset = checksumAlgorithmOffset + 2;
inline constexpr std::size_t opsLimitOffset = saltOffset + 32;
inline constexpr std::size_t memLimitOffset = opsLimitOffset + 8;
inline constexpr std::size_t protectedOffset = memLimitOffset + 8;
inline constexpr std::size_t protectedSize = keyIdSize + secretKeySize + checksumSize;
inline constexpr std::size_t secretKeyRecordSize = protectedOffset + protectedSize;

static_assert(publicKeyRecordSize == 42 && signatureRecordSize == 74 && secretKeyRecordSize == 158);

// Takes a record's fields in order. The caller has checked the record's size: taking past its end is a bug.
class RecordReader {
public:
    explicit RecordReader(std::span<const std::uint8_t> record) : rest_(record) {}

    template <std::size_t N>
    std::array<std::uint8_t, N> take() {
        std::array<std::uint8_t, N> field{};
        std::copy_n(rest_.begin(), N, field.begin());
        rest_ = rest_.subspan(N);
        return field;
    }

private:
    std::span<const std::uint8_t> rest_;
};

// Puts a record's fields in order; `record()` once all N bytes are in.
template <std::size_t N>
class RecordWriter {
public:
    RecordWriter& put(std::span<const std::uint8_t> field) {
        std::ranges::copy(field, record_.begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += field.size();
        return *this;
    }
    const std::array<std::uint8_t, N>& record() const { return record_; }
    std::array<std::uint8_t, N>& record() { return record_; }

private:
    std::array<std::uint8_t, N> record_{};
    std::size_t filled_ = 0;
};

}  // namespace kavora::update::minisign_format
