#pragma once
// The build step that turns the page directory into the source of the built-in page store: every file is
// read, its build-time placeholders are filled in, and it is compressed into one Brotli stream.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavora::embed_pages {

struct PageFile {
    std::string key;                    // "/" + path relative to the page directory, joined by "/"
    std::vector<std::uint8_t> content;  // after placeholder substitution
};

// Values for the placeholders "@NAME@" of text files (NAME: capital letters, digits and "_", starting with a
// letter).
using Placeholders = std::map<std::string, std::string, std::less<>>;

// Replaces every "@NAME@" in `text` by its value. A placeholder with no value is an error that names it, so a
// misspelt name fails the build instead of reaching the page.
std::expected<std::string, std::string> fillPlaceholders(std::string_view text, const Placeholders& values);

// Every regular file under `directory`, sorted by key. Files with a text extension (.html, .htm, .css, .js,
// .mjs, .json, .svg, .txt, .webmanifest, .xml) get their placeholders filled. Errors: an unreadable or empty
// directory, an unreadable file, an unknown placeholder ("<file>: ..." in the text).
std::expected<std::vector<PageFile>, std::string> readPageDirectory(const std::filesystem::path& directory,
                                                                    const Placeholders& values);

// One Brotli stream of `content` at quality 11 with a 22-bit window.
std::expected<std::vector<std::uint8_t>, std::string> compressPage(std::span<const std::uint8_t> content);

// The C++ source that defines kavora::pages::builtInPageStore() over these keys and compressed streams.
std::string pageStoreSource(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries);

}  // namespace kavora::embed_pages
