// The basic URL parser of the URL Standard as a state machine over the bytes of UTF-8 input. Every byte of a
// non-ASCII code point is at or above 0x80, so it never matches the ASCII characters that drive the states,
// and percent-encoding it byte by byte gives the same text as encoding the code point.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "url/host.hpp"
#include "url/percent_encode.hpp"
#include "url/url_record.hpp"

namespace kavora::url::detail {
namespace {

constexpr int kEof = -1;

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Classes of the bytes that end a run of the authority, host or path scanners.
enum : std::uint8_t { kDelimiter = 1, kBackslash = 2, kAt = 4, kColon = 8, kBracket = 16 };

constexpr std::array<std::uint8_t, 256> kCharClass = [] {
    std::array<std::uint8_t, 256> table{};
    table['/'] = table['?'] = table['#'] = kDelimiter;
    table['\\'] = kBackslash;
    table['@'] = kAt;
    table[':'] = kColon;
    table['['] = table[']'] = kBracket;
    return table;
}();

std::uint8_t charClass(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
char toLower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (toLower(static_cast<unsigned char>(text[i])) != lowerCase[i]) return false;
    return true;
}

bool isWindowsDriveLetter(std::string_view s) { return s.size() == 2 && isAlpha(s[0]) && (s[1] == ':' || s[1] == '|'); }

// A drive letter followed by the end or by "/", "\", "?" or "#".
bool startsWithWindowsDriveLetter(std::string_view s) {
    if (s.size() < 2 || !isWindowsDriveLetter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool isSingleDotSegment(std::string_view s) { return s == "." || equalsIgnoringCase(s, "%2e"); }

bool isDoubleDotSegment(std::string_view s) {
    return s == ".." || equalsIgnoringCase(s, ".%2e") || equalsIgnoringCase(s, "%2e.") ||
           equalsIgnoringCase(s, "%2e%2e");
}

// The first segment of a serialised path, when it is a normalised drive letter ("/C:" or "/C:/...").
bool firstSegmentIsNormalizedDriveLetter(std::string_view path) {
    return path.size() >= 3 && path[0] == '/' && isAlpha(path[1]) && path[2] == ':' &&
           (path.size() == 3 || path[3] == '/');
}

UrlError missingHost() { return {"missing host"}; }

class Parser {
public:
    Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

    std::expected<UrlRecord, UrlError> run();

private:
    void setScheme(std::string_view scheme) {
        url_.scheme = scheme;
        special_ = isSpecialScheme(scheme);
    }
    bool baseIsFile() const { return base_ != nullptr && base_->scheme() == "file"; }
    std::string_view remaining(std::ptrdiff_t p) const {
        const auto next = static_cast<std::size_t>(p + 1);
        return next <= input_.size() ? input_.substr(next) : std::string_view{};
    }
    // Whether c ends the authority, the host or the port.
    bool endsAuthority(int c) const { return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\'); }
    // The classes of "/", "?", "#" and, in a special URL, "\\": the bytes that end an authority or a path segment.
    std::uint8_t delimiters() const { return special_ ? kDelimiter | kBackslash : kDelimiter; }

    void copyBaseAuthority() {
        url_.username = base_->username();
        url_.password = base_->password();
        copyBaseHost();
        url_.port = base_->portNumber();
    }
    void copyBaseHost() {
        if (base_->hasHost()) url_.host = std::string(base_->hostname());
        else url_.host.reset();
    }
    void copyBaseQuery() {
        if (!base_->hasQuery()) {
            url_.query.reset();
            return;
        }
        const std::string_view search = base_->search();
        url_.query = std::string(search.empty() ? search : search.substr(1));
    }
    void shortenPath();

    std::string_view input_;
    const Url* base_;
    UrlRecord url_;
    bool special_ = false;
};

void Parser::shortenPath() {
    std::string& path = url_.path;
    const std::size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos) return;  // already empty
    if (lastSlash == 0 && url_.scheme == "file" && firstSegmentIsNormalizedDriveLetter(path)) return;
    path.resize(lastSlash);
}

std::expected<UrlRecord, UrlError> Parser::run() {
    State state = State::SchemeStart;
    std::string buffer;
    bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
    const auto n = static_cast<std::ptrdiff_t>(input_.size());

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = p < n ? static_cast<unsigned char>(input_[static_cast<std::size_t>(p)]) : kEof;
        switch (state) {
        case State::SchemeStart:
            if (isAlpha(c)) {
                buffer += toLower(c);
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;

        case State::Scheme:
            if (isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.') {
                buffer += toLower(c);
            } else if (c == ':') {
                setScheme(buffer);
                buffer.clear();
                if (url_.scheme == "file") {
                    state = State::File;
                } else if (special_ && base_ != nullptr && base_->scheme() == url_.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (special_) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining(p).starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    url_.opaquePath = true;
                    state = State::OpaquePath;
                }
            } else {
                // Not a scheme after all: start over, reading the input as a relative reference.
                buffer.clear();
                state = State::NoScheme;
                p = -1;
            }
            break;

        case State::NoScheme:
            if (base_ == nullptr) return std::unexpected(UrlError{"relative URL without a base"});
            if (base_->hasOpaquePath()) {
                if (c != '#') return std::unexpected(UrlError{"relative URL against a base that cannot have one"});
                setScheme(base_->scheme());
                url_.path = base_->pathname();
                url_.opaquePath = true;
                copyBaseQuery();
                url_.fragment.emplace();
                state = State::Fragment;
            } else if (!baseIsFile()) {
                state = State::Relative;
                --p;
            } else {
                state = State::File;
                --p;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remaining(p).starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::Relative:
            setScheme(base_->scheme());
            if (c == '/' || (special_ && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                copyBaseAuthority();
                url_.path = base_->pathname();
                copyBaseQuery();
                if (c == '?') {
                    url_.query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state = State::Fragment;
                } else if (c != kEof) {
                    url_.query.reset();
                    shortenPath();
                    state = State::Path;
                    --p;
                }
            }
            break;

        case State::RelativeSlash:
            if (special_ && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                copyBaseAuthority();
                state = State::Path;
                --p;
            }
            break;

        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && remaining(p).starts_with('/')) ++p;
            else --p;
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        case State::Authority:
            if (!atSignSeen && buffer.empty()) {
                // Without an "@" before its end, the whole authority is the host (and port).
                std::size_t end = static_cast<std::size_t>(p);
                const std::uint8_t stop = delimiters() | kAt;
                while (end < input_.size() && (charClass(input_[end]) & stop) == 0) ++end;
                if (end == input_.size() || input_[end] != '@') {
                    state = State::Host;
                    --p;
                    break;
                }
            }
            if (c == '@') {
                if (atSignSeen) buffer.insert(0, "%40");
                atSignSeen = true;
                for (const char b : buffer) {
                    if (b == ':' && !passwordTokenSeen) {
                        passwordTokenSeen = true;
                        continue;
                    }
                    appendEncoded(passwordTokenSeen ? url_.password : url_.username, static_cast<unsigned char>(b),
                                  kUserinfo);
                }
                buffer.clear();
            } else if (endsAuthority(c)) {
                if (atSignSeen && buffer.empty()) return std::unexpected(missingHost());
                // Read the text after the last "@" again, as the host.
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Host: {
            // Bytes up to the port's ":" (outside brackets) or the end of the authority belong to the host.
            std::size_t end = static_cast<std::size_t>(p);
            const std::uint8_t stop = delimiters() | kColon | kBracket;
            for (; end < input_.size(); ++end) {
                const std::uint8_t cls = charClass(input_[end]);
                if ((cls & stop) == 0) continue;
                if (cls == kBracket) insideBrackets = input_[end] == '[';
                else if (cls != kColon || !insideBrackets) break;
            }
            buffer.append(input_.substr(static_cast<std::size_t>(p), end - static_cast<std::size_t>(p)));
            p = static_cast<std::ptrdiff_t>(end);
            const int d = p < n ? static_cast<unsigned char>(input_[end]) : kEof;
            if (d == ':') {
                if (buffer.empty()) return std::unexpected(missingHost());
                auto host = parseHost(buffer, !special_);
                if (!host) return std::unexpected(host.error());
                url_.host = std::move(*host);
                buffer.clear();
                state = State::Port;
            } else {
                --p;
                if (special_ && buffer.empty()) return std::unexpected(missingHost());
                auto host = parseHost(buffer, !special_);
                if (!host) return std::unexpected(host.error());
                url_.host = std::move(*host);
                buffer.clear();
                state = State::PathStart;
            }
            break;
        }

        case State::Port:
            if (isDigit(c)) {
                buffer += static_cast<char>(c);
            } else if (endsAuthority(c)) {
                if (!buffer.empty()) {
                    // Leading zeros are allowed; anything above 65535 is not.
                    const std::size_t digits = buffer.find_first_not_of('0');
                    unsigned port = 0;
                    if (digits != std::string::npos) {
                        if (buffer.size() - digits > 5) return std::unexpected(UrlError{"invalid port number"});
                        std::from_chars(buffer.data() + digits, buffer.data() + buffer.size(), port);
                    }
                    if (port > 65535) return std::unexpected(UrlError{"invalid port number"});
                    if (defaultPort(url_.scheme) == port) url_.port.reset();
                    else url_.port = static_cast<std::uint16_t>(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return std::unexpected(UrlError{"invalid port number"});
            }
            break;

        case State::File:
            setScheme("file");
            url_.host.emplace();
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (baseIsFile()) {
                copyBaseHost();
                url_.path = base_->pathname();
                copyBaseQuery();
                if (c == '?') {
                    url_.query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state = State::Fragment;
                } else if (c != kEof) {
                    url_.query.reset();
                    if (!startsWithWindowsDriveLetter(input_.substr(static_cast<std::size_t>(p)))) shortenPath();
                    else url_.path.clear();
                    state = State::Path;
                    --p;
                }
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (baseIsFile()) {
                    copyBaseHost();
                    const std::string_view basePath = base_->pathname();
                    if (!startsWithWindowsDriveLetter(input_.substr(static_cast<std::size_t>(p))) &&
                        firstSegmentIsNormalizedDriveLetter(basePath))
                        url_.path += basePath.substr(0, 3);
                }
                state = State::Path;
                --p;
            }
            break;

        case State::FileHost:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (isWindowsDriveLetter(buffer)) {
                    // "file://C:/" names a drive, not a host: the buffer becomes the first path segment.
                    state = State::Path;
                } else if (buffer.empty()) {
                    url_.host.emplace();
                    state = State::PathStart;
                } else {
                    auto host = parseHost(buffer, false);
                    if (!host) return std::unexpected(host.error());
                    if (*host == "localhost") host->clear();
                    url_.host = std::move(*host);
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::PathStart:
            if (special_) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (c == '?') {
                url_.query.emplace();
                state = State::Query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state = State::Fragment;
            } else if (c != kEof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;

        case State::Path: {
            // Bytes up to the next "/", "?" or "#" (or "\\" in a special URL) belong to the segment.
            std::size_t end = static_cast<std::size_t>(p);
            const std::uint8_t stop = delimiters();
            while (end < input_.size() && (charClass(input_[end]) & stop) == 0) ++end;
            appendEncoded(buffer, input_.substr(static_cast<std::size_t>(p), end - static_cast<std::size_t>(p)), kPath);
            p = static_cast<std::ptrdiff_t>(end);
            const int d = p < n ? static_cast<unsigned char>(input_[end]) : kEof;
            const bool slash = d == '/' || (special_ && d == '\\');
            if (isDoubleDotSegment(buffer)) {
                shortenPath();
                if (!slash) url_.path += '/';
            } else if (isSingleDotSegment(buffer)) {
                if (!slash) url_.path += '/';
            } else {
                if (url_.scheme == "file" && url_.path.empty() && isWindowsDriveLetter(buffer)) buffer[1] = ':';
                url_.path += '/';
                url_.path += buffer;
            }
            buffer.clear();
            if (d == '?') {
                url_.query.emplace();
                state = State::Query;
            } else if (d == '#') {
                url_.fragment.emplace();
                state = State::Fragment;
            }
            break;
        }

        case State::OpaquePath:
            if (c == '?') {
                url_.query.emplace();
                state = State::Query;
            } else if (c == '#') {
                url_.fragment.emplace();
                state = State::Fragment;
            } else if (c == ' ') {
                // A space before a query or fragment is encoded so that it survives as part of the path.
                const std::string_view rest = remaining(p);
                url_.path += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
            } else if (c != kEof) {
                appendEncoded(url_.path, static_cast<unsigned char>(c), kC0Control);
            }
            break;

        case State::Query: {
            // The rest of the input up to a "#" is the query.
            const std::size_t start = static_cast<std::size_t>(p);
            const std::size_t hash = input_.find('#', start);
            const std::string_view text = input_.substr(start, hash == std::string_view::npos ? hash : hash - start);
            url_.query->reserve(url_.query->size() + text.size());
            appendEncoded(*url_.query, text, special_ ? kSpecialQuery : kQuery);
            if (hash == std::string_view::npos) {
                p = n;
            } else {
                url_.fragment.emplace();
                state = State::Fragment;
                p = static_cast<std::ptrdiff_t>(hash);
            }
            break;
        }

        case State::Fragment:
            appendEncoded(*url_.fragment, input_.substr(static_cast<std::size_t>(std::min(p, n))), kFragment);
            p = n;
            break;
        }
        if (p >= n) break;
    }
    return std::move(url_);
}

}  // namespace

bool isSpecialScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::expected<UrlRecord, UrlError> parseRecord(std::string_view input, const Url* base) {
    return Parser(input, base).run();
}

}  // namespace kavora::url::detail
