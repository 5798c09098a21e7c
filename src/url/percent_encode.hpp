#pragma once
// Percent-encode sets of the URL Standard and the byte-level helpers built on them. Input is UTF-8, so
// "UTF-8 percent-encode a code point" is the same as encoding each of its bytes: every byte of a non-ASCII
// code point is at or above 0x80 and so in every set.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavora::url::detail {

enum EncodeSet : std::uint8_t {
    c0ControlSet = 1 << 0,
    fragmentSet = 1 << 1,
    querySet = 1 << 2,
    specialQuerySet = 1 << 3,
    pathSet = 1 << 4,
    userinfoSet = 1 << 5,
};

// For each byte, the sets that contain it.
inline constexpr std::array<std::uint8_t, 256> encodeSets = [] {
    std::array<std::uint8_t, 256> table{};
    const auto add = [&](std::uint8_t sets, std::string_view chars) {
        for (const char c : chars) table[static_cast<unsigned char>(c)] |= sets;
    };
    constexpr std::uint8_t fromC0 = c0ControlSet | fragmentSet | querySet | specialQuerySet | pathSet | userinfoSet;
    constexpr std::uint8_t fromQuery = querySet | specialQuerySet | pathSet | userinfoSet;
    constexpr std::uint8_t fromPath = pathSet | userinfoSet;
    for (unsigned b = 0; b < 0x20; ++b) table[b] = fromC0;
    for (unsigned b = 0x7F; b < 0x100; ++b) table[b] = fromC0;
    add(fragmentSet | fromQuery, " \"<>");
    add(fragmentSet | fromPath, "`");
    add(fromQuery, "#");
    add(specialQuerySet, "'");
    add(fromPath, "?^{}");
    add(userinfoSet, "/:;=@[\\]|");
    return table;
}();

inline bool inSet(unsigned char byte, EncodeSet set) {
    return (encodeSets[byte] & set) != 0;
}

// Appends `byte`, written as "%XX" (upper-case hex) when it is in `set`.
inline void appendEncoded(std::string& out, unsigned char byte, EncodeSet set) {
    if (!inSet(byte, set)) {
        out += static_cast<char>(byte);
        return;
    }
    constexpr char hex[] = "0123456789ABCDEF";
    const char escaped[3] = {'%', hex[byte >> 4], hex[byte & 0xF]};
    out.append(escaped, 3);
}

// Appends `text` with every byte that is in `set` percent-encoded; runs of other bytes are copied whole.
inline void appendEncoded(std::string& out, std::string_view text, EncodeSet set) {
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!inSet(byte, set)) continue;
        out.append(text.substr(copied, i - copied));
        appendEncoded(out, byte, set);
        copied = i + 1;
    }
    out.append(text.substr(copied));
}

}  // namespace kavora::url::detail
