/*
 * Picks the content type of a page file from its name and its leading bytes. An ".svg" name
 * decides at once; otherwise the signatures are tried, then the extensions, and a file that
 * matches neither is plain binary data. Content therefore outranks the name: PNG bytes stored as
 * "logo.jpg" are served as image/png.
 */
#include "pages/content_type.hpp"

#include <algorithm>
#include <array>

namespace kavora::pages {
namespace {

struct Signature {
    // A pattern holding a zero byte needs its length spelled out in the table, because a view made
    // from a bare literal ends at the first zero.
    std::string_view pattern;  // from the first byte; '?' matches any byte
    std::string_view type;
};

// Binary formats a page may load; text formats carry no signature and are typed by their extension.
constexpr std::array signatures{
    Signature{"\x89PNG\r\n\x1A\n", "image/png"},
    Signature{"\xFF\xD8\xFF", "image/jpeg"},
    Signature{"GIF87a", "image/gif"},
    Signature{"GIF89a", "image/gif"},
    Signature{"RIFF????WEBP", "image/webp"},
    Signature{"????ftypavif", "image/avif"},
    Signature{std::string_view("\0\0\1\0", 4), "image/x-icon"},
    Signature{"wOFF", "font/woff"},
    Signature{"wOF2", "font/woff2"},
    Signature{"OTTO", "font/otf"},
    Signature{std::string_view("\0\1\0\0\0", 5), "font/ttf"},
    Signature{std::string_view("\0asm", 4), "application/wasm"},
    Signature{"%PDF-", "application/pdf"},
};

struct Extension {
    // Must be lower-case, since only the file name is folded when comparing. The leading dot keeps
    // ".js" from matching a name ending in ".mjs".
    std::string_view suffix;
    std::string_view type;
};

constexpr std::array extensions{
    Extension{".html", "text/html"},
    Extension{".htm", "text/html"},
    Extension{".css", "text/css"},
    Extension{".js", "text/javascript"},
    Extension{".mjs", "text/javascript"},
    Extension{".json", "application/json"},
    Extension{".webmanifest", "application/manifest+json"},
    Extension{".txt", "text/plain"},
    Extension{".xml", "application/xml"},
    Extension{".svg", "image/svg+xml"},
    Extension{".png", "image/png"},
    Extension{".jpg", "image/jpeg"},
    Extension{".jpeg", "image/jpeg"},
    Extension{".gif", "image/gif"},
    Extension{".webp", "image/webp"},
    Extension{".avif", "image/avif"},
    Extension{".ico", "image/x-icon"},
    Extension{".woff", "font/woff"},
    Extension{".woff2", "font/woff2"},
    Extension{".otf", "font/otf"},
    Extension{".ttf", "font/ttf"},
    Extension{".wasm", "application/wasm"},
    Extension{".pdf", "application/pdf"},
};

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::ranges::equal(text.substr(text.size() - suffix.size()), suffix, [](char a, char b) {
        // Folds ASCII capitals only, independent of the locale: "INDEX.HTML" matches ".html".
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool hasSignature(std::span<const std::uint8_t> body, const Signature& signature) {
    if (body.size() < signature.pattern.size()) return false;
    for (std::size_t i = 0; i < signature.pattern.size(); ++i)
        if (signature.pattern[i] != '?' && static_cast<std::uint8_t>(signature.pattern[i]) != body[i]) return false;
    return true;
}

}  // namespace

std::string_view contentTypeFor(std::string_view key, std::span<const std::uint8_t> body) {
    // Comes before the signatures, so the body cannot change the type of an ".svg" file.
    if (endsWithIgnoringCase(key, ".svg")) return "image/svg+xml";
    for (const Signature& signature : signatures)
        if (hasSignature(body, signature)) return signature.type;
    for (const Extension& extension : extensions)
        if (endsWithIgnoringCase(key, extension.suffix)) return extension.type;
    return "application/octet-stream";
}

}  // namespace kavora::pages
