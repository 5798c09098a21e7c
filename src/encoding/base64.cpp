/*
 * Converts between bytes and base64 text. Decoding looks symbols up in a table built at compile
 * time from the same alphabet the encoder indexes, so the two directions cannot disagree. Whole
 * groups go through a plain loop, while the final group, which alone may hold padding, is
 * collected separately and checked for count, padding and leftover bits before its bytes are
 * added. The first problem found ends decoding with an error text, and no partial output is
 * returned.
 */
#include "encoding/base64.hpp"

#include <array>

namespace kavora::encoding {
namespace {

constexpr std::uint8_t invalid = 0xFF;
constexpr char padByte = '=';
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps "A" to 0 and "/" to 63. Other bytes, "=" among them, keep 0xFF, which cannot clash with a
// real value because those stay below 64.
constexpr std::array<std::uint8_t, 256> decodeTable = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(invalid);
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}();

std::string invalidSymbol(std::size_t offset, unsigned char byte) {
    return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decodeBase64(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise become a negative
    // number and a wild table index.
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t length = text.size();
    const std::size_t remainder = length % 4;

    // A stray byte after the last whole group (typically a line feed) is named before anything else.
    if (remainder == 1 && byteAt(length - 1) != padByte && decodeTable[byteAt(length - 1)] == invalid)
        return std::unexpected(invalidSymbol(length - 1, byteAt(length - 1)));

    // Every whole group except the one that may carry padding is plain data.
    std::size_t bodyLength = length - remainder;
    // Without a remainder the last four symbols are held back, since they may contain padding.
    // Length 8 gives a body of 4, length 6 also gives 4 with two symbols left over, and length 0
    // gives 0.
    if (remainder == 0) bodyLength = bodyLength >= 4 ? bodyLength - 4 : 0;

    std::vector<std::uint8_t> out;
    out.reserve(length / 4 * 3 + 3);
    for (std::size_t i = 0; i < bodyLength; i += 4) {
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::uint8_t value = decodeTable[byteAt(i + j)];
            if (value == invalid) return std::unexpected(invalidSymbol(i + j, byteAt(i + j)));
            group = group << 6 | value;
        }
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        out.push_back(static_cast<std::uint8_t>(group >> 8));
        out.push_back(static_cast<std::uint8_t>(group));
    }

    // The last group: up to four symbols, then padding.
    std::array<std::uint8_t, 4> symbols{};
    std::size_t symbolCount = 0;
    std::size_t paddingCount = 0;
    std::size_t firstPadding = 0;
    unsigned char lastSymbol = 0;
    for (std::size_t i = bodyLength; i < length; ++i) {
        const unsigned char byte = byteAt(i);
        const std::size_t indexInGroup = i - bodyLength;
        if (byte == padByte) {
            if (indexInGroup < 2) return std::unexpected(invalidSymbol(i, byte));
            if (paddingCount == 0) firstPadding = i;
            ++paddingCount;
            continue;
        }
        // Data after padding is blamed on the first "=", not on the symbol that follows it: "QQ=A"
        // reports byte 61 at offset 2.
        if (paddingCount > 0) return std::unexpected(invalidSymbol(firstPadding, padByte));
        const std::uint8_t value = decodeTable[byte];
        if (value == invalid) return std::unexpected(invalidSymbol(i, byte));
        lastSymbol = byte;
        symbols[symbolCount++] = value;
    }
    // One symbol holds six bits, too few for a byte, so "AAAAA" fails with length 5. Empty input
    // is let through and ends as an empty result.
    if (length != 0 && symbolCount < 2)
        return std::unexpected("Invalid input length: " + std::to_string(bodyLength + symbolCount));
    if ((paddingCount + symbolCount) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

    const std::size_t tailBytes = symbolCount * 6 / 8;
    // The symbols are packed against the top of 32 bits so that output bytes come off from the
    // left. "QQ==" (16, 16) gives 0x41000000, one tail byte and the result 0x41.
    const std::uint32_t tail = std::uint32_t{symbols[0]} << 26 | std::uint32_t{symbols[1]} << 20 |
                               std::uint32_t{symbols[2]} << 14 | std::uint32_t{symbols[3]} << 8;
    // Covers the bits below the last output byte. "QR==" sets one of them (0x41100000 against the
    // mask 0x00FFFFFF) and is rejected, so a byte sequence has just one accepted spelling.
    const std::uint32_t unusedBits = tailBytes == 0 ? ~0u : ~0u >> (tailBytes * 8);
    if ((tail & unusedBits) != 0)
        return std::unexpected("Invalid last symbol " + std::to_string(lastSymbol) + ", offset " +
                               std::to_string(bodyLength + symbolCount - 1) + ".");
    for (std::size_t k = 0; k < tailBytes; ++k) out.push_back(static_cast<std::uint8_t>(tail >> (24 - 8 * k)));
    return out;
}

std::string encodeBase64(std::string_view bytes) {
    std::string out;
    // Exact final size, with a partial group rounded up: 4 bytes give 6 / 3 * 4 = 8 symbols.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return std::uint32_t{static_cast<unsigned char>(bytes[k])}; };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[group >> shift & 63]);
    }
    // Absent bytes count as zero bits. One byte 0x41 yields the symbols 16 and 16 and then "==",
    // while two bytes yield three symbols and a single "=".
    if (const std::size_t left = bytes.size() - i; left > 0) {
        const std::uint32_t group = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
        out.push_back(alphabet[group >> 18 & 63]);
        out.push_back(alphabet[group >> 12 & 63]);
        out.push_back(left == 2 ? alphabet[group >> 6 & 63] : padByte);
        out.push_back(padByte);
    }
    return out;
}

}  // namespace kavora::encoding
