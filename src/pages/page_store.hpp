#pragma once
// The pages compiled into the program: a read-only table from key ("/" + the file's path below the page
// directory, e.g. "/index.html") to the file's content as one Brotli stream (RFC 7932). The built-in table is
// generated at build time by tools/embed_pages; nothing is read from disk at run time.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kavora::pages {

struct PageEntry {
    std::string_view key;
    std::span<const std::uint8_t> brotli;
};

// Any table of entries; keys are compared whole, byte for byte. Immutable, so it may be shared by every thread.
struct PageStore {
    std::span<const PageEntry> entries;

    // The entry whose key equals `key`, or null.
    const PageEntry* find(std::string_view key) const;
};

// The table built into this program.
const PageStore& builtInPageStore();

// The decompressed bytes of the entry whose key equals `key`, or nothing when there is no such entry or its
// stream does not decompress (damaged, truncated, or followed by stray bytes). Decompresses on every call.
std::optional<std::vector<std::uint8_t>> getPage(const PageStore& store, std::string_view key);
std::optional<std::vector<std::uint8_t>> getPage(std::string_view key);  // on builtInPageStore()

// One complete Brotli stream, decoded; nothing when the stream is not exactly one valid stream.
std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stream);

}  // namespace kavora::pages
