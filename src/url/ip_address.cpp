#include "url/ip_address.hpp"

#include <algorithm>
#include <optional>

namespace kavora::url::detail {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for anything that is not a hex digit, so callers use it both as a test and as a
// conversion.
int hexDigit(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Values beyond every limit that the IPv4 parser checks are clamped here, so that long digit strings cannot
// overflow and still fail the range checks.
constexpr std::uint64_t clamp = std::uint64_t{1} << 40;

// The IPv4 number parser: "" fails, "0x"/"0X" selects base 16, a leading "0" base 8, else base 10.
std::optional<std::uint64_t> parseIpv4Number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : input) {
        const int digit = hexDigit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        if (value > clamp) value = clamp;
    }
    return value;
}

UrlError ipv4Error() {
    return {"invalid IPv4 address"};
}
UrlError ipv6Error() {
    return {"invalid IPv6 address"};
}

}  // namespace

bool endsInANumber(std::string_view domain) {
    if (domain.ends_with('.')) {
        domain.remove_suffix(1);
        if (domain.empty()) return false;
    }
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    // An empty label, as in "a..", has to stop here, since the digit loop below would leave
    // allDigits true for it.
    if (last.empty()) return false;
    bool allDigits = true;
    for (const char c : last) allDigits = allDigits && isDigit(c);
    return allDigits || parseIpv4Number(last).has_value();
}

std::expected<std::uint32_t, UrlError> parseIpv4(std::string_view input) {
    // One trailing empty part (a trailing dot) is dropped.
    if (input.ends_with('.')) input.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = std::min(input.find('.', start), input.size());
        const auto number = parseIpv4Number(input.substr(start, dot - start));
        // An empty part, as in "1..2", fails in the number parser; a fifth part fails on the count
        // before it could be stored past the array.
        if (!number || count == numbers.size()) return std::unexpected(ipv4Error());
        numbers[count++] = *number;
        if (dot == input.size()) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return std::unexpected(ipv4Error());
    const std::uint64_t last = numbers[count - 1];
    // With count parts, the last one covers 5 - count bytes: below 2^32 for one part, below 256
    // for four.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::unexpected(ipv4Error());
    std::uint64_t address = last;
    // For "127.1", last is 1 and 127 is shifted by 24 bits, giving 0x7f000001.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

void appendIpv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out += '.';
    }
}

std::expected<Ipv6Address, UrlError> parseIpv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t pieceIndex = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    // Reads past the end yield '\0', so the lookahead needs no bounds check of its own.
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    const auto atEnd = [&] { return p >= input.size(); };

    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::unexpected(ipv6Error());
        p += 2;
        // "::" takes up one piece itself, and compress holds the index of the first piece after
        // it.
        compress = ++pieceIndex;
    }
    while (!atEnd()) {
        if (pieceIndex == 8) return std::unexpected(ipv6Error());
        if (at(p) == ':') {
            if (compress) return std::unexpected(ipv6Error());
            ++p;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && !atEnd() && hexDigit(at(p)) >= 0) {
            value = value * 16 + static_cast<unsigned>(hexDigit(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.' && !atEnd()) {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return std::unexpected(ipv6Error());
            // The digits just read as hex are the first decimal number of the IPv4 tail, so step
            // back and read them again.
            p -= length;
            if (pieceIndex > 6) return std::unexpected(ipv6Error());
            int numbersSeen = 0;
            while (!atEnd()) {
                if (numbersSeen > 0) {
                    if (at(p) == '.' && numbersSeen < 4)
                        ++p;
                    else
                        return std::unexpected(ipv6Error());
                }
                if (atEnd() || !isDigit(at(p))) return std::unexpected(ipv6Error());
                std::optional<unsigned> ipv4Piece;
                while (!atEnd() && isDigit(at(p))) {
                    const auto number = static_cast<unsigned>(at(p) - '0');
                    if (!ipv4Piece)
                        ipv4Piece = number;
                    else if (*ipv4Piece == 0)
                        return std::unexpected(ipv6Error());
                    else
                        ipv4Piece = *ipv4Piece * 10 + number;
                    // Checking after each digit keeps the value small however many digits follow.
                    if (*ipv4Piece > 255) return std::unexpected(ipv6Error());
                    ++p;
                }
                // Two numbers share a piece, the first in the high byte: "1.2" becomes 0x0102.
                address[pieceIndex] = static_cast<std::uint16_t>(address[pieceIndex] * 0x100 + *ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
            }
            if (numbersSeen != 4) return std::unexpected(ipv6Error());
            break;
        }
        if (!atEnd() && at(p) == ':') {
            ++p;
            // A single trailing colon, as in "1:", is an error, but in "1::" the second colon is
            // still unread here.
            if (atEnd()) return std::unexpected(ipv6Error());
        } else if (!atEnd()) {
            // Reached by a non-hex character and also by a fifth hex digit in a piece.
            return std::unexpected(ipv6Error());
        }
        address[pieceIndex] = static_cast<std::uint16_t>(value);
        ++pieceIndex;
    }
    if (compress) {
        std::size_t swaps = pieceIndex - *compress;
        pieceIndex = 7;
        // Moves the pieces after "::" to the end, last one first, swapping zeros into their place.
        // For "1::2:3", compress is 2 and swaps is 2, so 3 goes from index 3 to 7 and 2 from index
        // 2 to 6.
        while (pieceIndex != 0 && swaps > 0) {
            std::swap(address[pieceIndex], address[*compress + swaps - 1]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return std::unexpected(ipv6Error());
    }
    return address;
}

void appendIpv6(std::string& out, const Ipv6Address& address) {
    // The first longest run of zero pieces, if it is longer than one piece.
    std::size_t compress = 8, bestLength = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0) ++end;
        // The strict comparison keeps the earlier of two equal runs, and starting from 1 leaves a
        // lone zero piece uncompressed. Without a longer run, compress stays 8, which no index
        // matches.
        if (end - i > bestLength) {
            compress = i;
            bestLength = end - i;
        }
        i = end;
    }
    constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == compress) {
            // Past index 0, the previous piece has already written one colon.
            out += i == 0 ? "::" : ":";
            i += bestLength - 1;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            // Skips leading zeros but keeps the last digit, so 0x00a0 gives "a0" and 0 gives "0".
            if (digit != 0 || started || shift == 0) {
                out += hex[digit];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
}

}  // namespace kavora::url::detail
