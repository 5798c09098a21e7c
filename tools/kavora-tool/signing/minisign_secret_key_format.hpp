#pragma once
// The secret-key file of minisign (https://jedisct1.github.io/minisign/), which only signing reads and writes, and
// the writer of its records; the records the shell reads are in update/format/minisign_format.hpp.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "update/format/minisign_format.hpp"

namespace kavora::update::minisign_format {

inline constexpr std::size_t secretKeySize = 64;  // Ed25519: the seed, then the public key
inline constexpr std::size_t checksumSize = 32;   // BLAKE2b-256 of a secret key's algorithm, key id and key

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

static_assert(secretKeyRecordSize == 158);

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
