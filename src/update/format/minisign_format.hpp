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
inline constexpr std::size_t signatureSize = 64;  // Ed25519
inline constexpr std::size_t digestSize = 64;     // BLAKE2b-512: what a prehashed signature signs

using Algorithm = std::array<std::uint8_t, algorithmSize>;
inline constexpr Algorithm legacyAlgorithm{'E', 'd'};     // signs the bytes themselves
inline constexpr Algorithm prehashedAlgorithm{'E', 'D'};  // signs their BLAKE2b-512 digest

// Public-key file: algorithm ("Ed"), key id, public key.
inline constexpr std::size_t publicKeyRecordSize = algorithmSize + keyIdSize + publicKeySize;
// Signature file, line 2: algorithm ("Ed" or "ED"), key id, signature. Line 4, the global signature, is a bare
// signature over line 2's signature followed by the trusted comment.
inline constexpr std::size_t signatureRecordSize = algorithmSize + keyIdSize + signatureSize;

static_assert(publicKeyRecordSize == 42 && signatureRecordSize == 74);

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

}  // namespace kavora::update::minisign_format
