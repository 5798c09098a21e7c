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

constexpr int eof = -1;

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
enum : std::uint8_t { delimiter = 1, backslash = 2, atSign = 4, colon = 8, bracket = 16 };

constexpr std::array<std::uint8_t, 256> charClasses = [] {
    std::array<std::uint8_t, 256> table{};
    table['/'] = table['?'] = table['#'] = delimiter;
    table['\\'] = backslash;
    table['@'] = atSign;
    table[':'] = colon;
    table['['] = table[']'] = bracket;
    return table;
}();

std::uint8_t charClass(char c) {
    return charClasses[static_cast<unsigned char>(c)];
}

bool isAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
char toLower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (toLower(static_cast<unsigned char>(text[i])) != lowerCase[i]) return false;
    return true;
}

bool isWindowsDriveLetter(std::string_view s) {
    return s.size() == 2 && isAlpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// A drive letter followed by the end or by "/", "\", "?" or "#".
bool startsWithWindowsDriveLetter(std::string_view s) {
    if (s.size() < 2 || !isWindowsDriveLetter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool isSingleDotSegment(std::string_view s) {
    return s == "." || equalsIgnoringCase(s, "%2e");
}

bool isDoubleDotSegment(std::string_view s) {
    return s == ".." || equalsIgnoringCase(s, ".%2e") || equalsIgnoringCase(s, "%2e.") ||
           equalsIgnoringCase(s, "%2e%2e");
}

// The first segment of a serialised path, when it is a normalised drive letter ("/C:" or "/C:/...").
bool firstSegmentIsNormalizedDriveLetter(std::string_view path) {
    return path.size() >= 3 && path[0] == '/' && isAlpha(path[1]) && path[2] == ':' &&
           (path.size() == 3 || path[3] == '/');
}

UrlError missingHost() {
    return {"missing host"};
}

// The parser keeps the parts before the path as separate fields until the path begins; nothing changes them
// after that, so from then on the path, query and fragment are written straight behind them into the
// serialisation.
class Parser {
public:
    Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

    std::expected<UrlRecord, UrlError> run();

private:
    void setScheme(std::string_view scheme) {
        scheme_ = scheme;
        special_ = isSpecialScheme(scheme);
    }
    bool baseIsFile() const { return base_ != nullptr && base_->scheme() == "file"; }
    std::string_view remaining(std::ptrdiff_t p) const {
        const auto next = static_cast<std::size_t>(p + 1);
        return next <= input_.size() ? input_.substr(next) : std::string_view{};
    }
    // Whether c ends the authority, the host or the port.
    bool endsAuthority(int c) const { return c == eof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\'); }
    // The classes of "/", "?", "#" and, in a special URL, "\\": the bytes that end an authority or a path segment.
    std::uint8_t delimiters() const { return special_ ? delimiter | backslash : delimiter; }

    // The serialisation, with everything before the path written on first use.
    std::string& out() {
        if (!prefixWritten_) writePrefix();
        return url_.href;
    }
    void writePrefix();
    std::size_t pathStart() const { return url_.pathStart; }
    void shortenPath();
    void startQuery() {
        url_.queryStart = static_cast<std::uint32_t>(out().size());
        url_.href += '?';
    }
    void startFragment() {
        url_.fragmentStart = static_cast<std::uint32_t>(out().size());
        url_.href += '#';
    }

    void copyBaseAuthority() {
        username_ = base_->username();
        password_ = base_->password();
        copyBaseHost();
        port_ = base_->portNumber();
    }
    void copyBaseHost() {
        if (base_->hasHost())
            host_ = std::string(base_->hostname());
        else
            host_.reset();
    }
    void copyBasePath() { out() += base_->pathname(); }
    void copyBaseQuery() {
        if (!base_->hasQuery()) return;
        startQuery();
        const std::string_view search = base_->search();  // "" for an empty query
        if (!search.empty()) url_.href += search.substr(1);
    }
    // With the base's path copied, `c` may end what the URL takes from its base: "?" starts a query of its own,
    // "#" keeps the base's query and starts a fragment, the end of the input keeps the base's query. Returns
    // false, changing nothing, for any other character: the path goes on from the base's.
    bool endsAfterBasePath(int c, State& state) {
        if (c == '?') {
            startQuery();
            state = State::Query;
        } else if (c == '#') {
            copyBaseQuery();
            startFragment();
            state = State::Fragment;
        } else if (c == eof) {
            copyBaseQuery();
        } else {
            return false;
        }
        return true;
    }

    // After the base's path was copied: unless the input ends there (endsAfterBasePath), it is a path relative
    // to the base's, read from `p` again. In a file URL (`file`) a drive letter starts a path of its own.
    void readPathAfterBase(int c, State& state, std::ptrdiff_t& p, bool file) {
        if (endsAfterBasePath(c, state)) return;
        if (file && startsWithWindowsDriveLetter(input_.substr(static_cast<std::size_t>(p))))
            url_.href.resize(pathStart());
        else
            shortenPath();
        state = State::Path;
        --p;
    }

    std::string_view input_;
    const Url* base_;
    std::string scheme_, username_, password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    bool special_ = false;
    bool prefixWritten_ = false;
    UrlRecord url_;
};

void Parser::writePrefix() {
    prefixWritten_ = true;
    std::string& href = url_.href;
    href.reserve(scheme_.size() + username_.size() + password_.size() + (host_ ? host_->size() : 0) + input_.size() +
                 16);
    const auto here = [&] { return static_cast<std::uint32_t>(href.size()); };
    href += scheme_;
    url_.schemeEnd = here();
    href += ':';
    if (host_) {
        href += "//";
        href += username_;
        url_.usernameEnd = here();
        if (!password_.empty()) {
            href += ':';
            href += password_;
        }
        if (!username_.empty() || !password_.empty()) href += '@';
        url_.hostStart = here();
        href += *host_;
        url_.hostEnd = here();
        if (port_) {
            href += ':';
            href += std::to_string(*port_);
        }
    } else {
        url_.usernameEnd = url_.hostStart = url_.hostEnd = here();
    }
    url_.pathStart = here();
    url_.hasHost = host_.has_value();
    url_.special = special_;
    url_.port = port_;
}

void Parser::shortenPath() {
    std::string& href = out();
    const std::string_view path = std::string_view(href).substr(pathStart());
    const std::size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos) return;  // already empty
    if (lastSlash == 0 && scheme_ == "file" && firstSegmentIsNormalizedDriveLetter(path)) return;
    href.resize(pathStart() + lastSlash);
}

std::expected<UrlRecord, UrlError> Parser::run() {
    State state = State::SchemeStart;
    std::string buffer;
    bool atSignSeen = false, passwordTokenSeen = false;
    const auto n = static_cast<std::ptrdiff_t>(input_.size());

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = p < n ? static_cast<unsigned char>(input_[static_cast<std::size_t>(p)]) : eof;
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
                    if (scheme_ == "file") {
                        state = State::File;
                    } else if (special_ && base_ != nullptr && base_->scheme() == scheme_) {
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
                    url_.opaquePath = true;
                    copyBasePath();
                    copyBaseQuery();
                    startFragment();
                    state = State::Fragment;
                } else {
                    state = baseIsFile() ? State::File : State::Relative;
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
                    copyBasePath();
                    readPathAfterBase(c, state, p, false);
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
                if (c == '/' && remaining(p).starts_with('/'))
                    ++p;
                else
                    --p;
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
                    const std::uint8_t stop = delimiters() | atSign;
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
                        appendEncoded(passwordTokenSeen ? password_ : username_, static_cast<unsigned char>(b),
                                      userinfoSet);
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
                // The host runs up to the port's ":" (outside brackets) or to the end of the authority.
                const auto start = static_cast<std::size_t>(p);
                std::size_t end = start;
                const std::uint8_t stop = delimiters() | colon | bracket;
                bool insideBrackets = false;
                for (; end < input_.size(); ++end) {
                    const std::uint8_t cls = charClass(input_[end]);
                    if ((cls & stop) == 0) continue;
                    if (cls == bracket)
                        insideBrackets = input_[end] == '[';
                    else if (cls != colon || !insideBrackets)
                        break;
                }
                const std::string_view text = input_.substr(start, end - start);
                const bool portFollows = end < input_.size() && input_[end] == ':';
                if (text.empty() && (portFollows || special_)) return std::unexpected(missingHost());
                auto host = parseHost(text, !special_);
                if (!host) return std::unexpected(host.error());
                host_ = std::move(*host);
                p = static_cast<std::ptrdiff_t>(end);
                if (portFollows) {
                    state = State::Port;
                } else {
                    state = State::PathStart;
                    --p;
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
                        if (defaultPort(scheme_) == port)
                            port_.reset();
                        else
                            port_ = static_cast<std::uint16_t>(port);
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
                host_.emplace();
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (baseIsFile()) {
                    copyBaseHost();
                    copyBasePath();
                    readPathAfterBase(c, state, p, true);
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
                            out() += basePath.substr(0, 3);
                    }
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileHost:
                if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (isWindowsDriveLetter(buffer)) {
                        // "file://C:/" names a drive, not a host: the buffer becomes the first path segment.
                        state = State::Path;
                    } else if (buffer.empty()) {
                        host_.emplace();
                        state = State::PathStart;
                    } else {
                        auto host = parseHost(buffer, false);
                        if (!host) return std::unexpected(host.error());
                        if (*host == "localhost") host->clear();
                        host_ = std::move(*host);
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
                    startQuery();
                    state = State::Query;
                } else if (c == '#') {
                    startFragment();
                    state = State::Fragment;
                } else if (c != eof) {
                    state = State::Path;
                    if (c != '/') --p;
                }
                break;

            case State::Path: {
                // A segment runs up to the next "/", "?" or "#" (or "\\" in a special URL). It is written straight
                // into the path, behind any drive letter that the file host state left in the buffer, and taken back
                // out when it turns out to be "." or "..".
                std::string& href = out();
                const std::size_t segmentStart = href.size();
                href += '/';
                href += buffer;
                buffer.clear();
                const auto start = static_cast<std::size_t>(p);
                std::size_t end = start;
                const std::uint8_t stop = delimiters();
                while (end < input_.size() && (charClass(input_[end]) & stop) == 0) ++end;
                appendEncoded(href, input_.substr(start, end - start), pathSet);
                p = static_cast<std::ptrdiff_t>(end);
                const int d = p < n ? static_cast<unsigned char>(input_[end]) : eof;
                const bool slash = d == '/' || (special_ && d == '\\');
                const std::string_view segment = std::string_view(href).substr(segmentStart + 1);
                if (isDoubleDotSegment(segment)) {
                    href.resize(segmentStart);
                    shortenPath();
                    if (!slash) href += '/';
                } else if (isSingleDotSegment(segment)) {
                    href.resize(segmentStart);
                    if (!slash) href += '/';
                } else if (scheme_ == "file" && segmentStart == pathStart() && isWindowsDriveLetter(segment)) {
                    href[segmentStart + 2] = ':';
                }
                if (d == '?') {
                    startQuery();
                    state = State::Query;
                } else if (d == '#') {
                    startFragment();
                    state = State::Fragment;
                }
                break;
            }

            case State::OpaquePath:
                if (c == '?') {
                    startQuery();
                    state = State::Query;
                } else if (c == '#') {
                    startFragment();
                    state = State::Fragment;
                } else if (c == ' ') {
                    // A space before a query or fragment is encoded so that it survives as part of the path.
                    const std::string_view rest = remaining(p);
                    out() += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
                } else if (c != eof) {
                    // The run up to the next "?", "#" or space (data: URLs can be long).
                    const auto start = static_cast<std::size_t>(p);
                    std::size_t end = start;
                    while (end < input_.size() && input_[end] != '?' && input_[end] != '#' && input_[end] != ' ') ++end;
                    appendEncoded(out(), input_.substr(start, end - start), c0ControlSet);
                    p = static_cast<std::ptrdiff_t>(end) - 1;
                }
                break;

            case State::Query: {
                // The rest of the input up to a "#" is the query.
                const std::size_t start = static_cast<std::size_t>(p);
                const std::size_t hash = input_.find('#', start);
                const std::string_view text =
                    input_.substr(start, hash == std::string_view::npos ? hash : hash - start);
                appendEncoded(url_.href, text, special_ ? specialQuerySet : querySet);
                if (hash == std::string_view::npos) {
                    p = n;
                } else {
                    startFragment();
                    state = State::Fragment;
                    p = static_cast<std::ptrdiff_t>(hash);
                }
                break;
            }

            case State::Fragment:
                appendEncoded(url_.href, input_.substr(static_cast<std::size_t>(std::min(p, n))), fragmentSet);
                p = n;
                break;
        }
        if (p >= n) break;
    }
    out();
    // Without a host, a path that begins with an empty segment would read back as "//" and a host.
    if (!host_ && !url_.opaquePath && std::string_view(url_.href).substr(pathStart()).starts_with("//")) {
        url_.href.insert(pathStart(), "/.");
        url_.pathStart += 2;
        if (url_.queryStart != UrlRecord::npos) url_.queryStart += 2;
        if (url_.fragmentStart != UrlRecord::npos) url_.fragmentStart += 2;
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
