// Url: the serialisation of a parsed URL record and the accessors that read its components back.

#include "url/url.hpp"
#include "encoding/utf8.hpp"

#include <cstring>
#include <string>

#include "url/percent_encode.hpp"
#include "url/url_record.hpp"

namespace kavora::url {
namespace {

// These take the low half of Url::flags_. The port number fills the upper 16 bits, so a new flag
// must stay below 1 << 16.
enum Flag : std::uint32_t {
    hasHostFlag = 1 << 0,
    specialFlag = 1 << 1,
    opaquePathFlag = 1 << 2,
    hasPortFlag = 1 << 3,
};
constexpr unsigned portShift = 16;

// Longer input could overflow the 32-bit offsets once percent-encoding has tripled it.
constexpr std::size_t maxInput = UINT32_MAX / 4;

// Without the cast, a platform with signed char would see bytes from 0x80 up as negative and trim
// UTF-8 text from the ends.
bool isC0ControlOrSpace(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Whether `text` has a byte at or above 0x80 (so its UTF-8 needs checking) or a tab or newline (to be
// removed). Eight bytes at a time, since most URLs have neither.
struct Prescan {
    bool nonAscii = false;
    bool tabOrNewline = false;
};

// The word loop only looks for the first suspicious word; the byte loop then classifies everything
// from there, so a false alarm costs time but never changes the result.
Prescan prescan(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    Prescan result;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        // Flags every byte at or above 0x80 and, possibly with false alarms, every byte below 0x0E.
        if ((((word - ones * 0x0E) & ~word) | word) & highs) break;
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        result.nonAscii = result.nonAscii || byte >= 0x80;
        result.tabOrNewline = result.tabOrNewline || byte == '\t' || byte == '\n' || byte == '\r';
    }
    return result;
}

}  // namespace

std::expected<Url, UrlError> parse(std::string_view input, const Url* base) {
    if (input.size() > maxInput) return std::unexpected(UrlError{"URL is too long"});
    const Prescan scan = prescan(input);
    // Once the text is rewritten, `input` is a view of this string, so it has to live until
    // parseRecord returns.
    std::string storage;
    if (scan.nonAscii && !encoding::isValidUtf8(input)) {
        storage = encoding::toUtf8Lossy(input);
        input = storage;
    }
    while (!input.empty() && isC0ControlOrSpace(input.front())) input.remove_prefix(1);
    while (!input.empty() && isC0ControlOrSpace(input.back())) input.remove_suffix(1);
    if (scan.tabOrNewline) {
        // Built apart from `storage`, because `input` may already be a view of it. Trimming came
        // first and left both ends above 0x20, so dropping inner tabs and newlines exposes no new
        // space to trim.
        std::string cleaned;
        cleaned.reserve(input.size());
        for (const char c : input)
            if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
        storage = std::move(cleaned);
        input = storage;
    }

    auto parsed = detail::parseRecord(input, base);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    detail::UrlRecord& record = *parsed;
    Url url;
    url.href_ = std::move(record.href);
    url.schemeEnd_ = record.schemeEnd;
    url.usernameEnd_ = record.usernameEnd;
    url.hostStart_ = record.hostStart;
    url.hostEnd_ = record.hostEnd;
    url.pathStart_ = record.pathStart;
    url.queryStart_ = record.queryStart;
    url.fragmentStart_ = record.fragmentStart;
    if (record.hasHost) url.flags_ |= hasHostFlag;
    if (record.special) url.flags_ |= specialFlag;
    if (record.opaquePath) url.flags_ |= opaquePathFlag;
    // Port 8080 (0x1F90) is stored as 0x1F900000 plus the flag. The flag tells port 0 from no
    // port, and widening before the shift keeps ports from 0x8000 up out of the sign bit of an
    // int.
    if (record.port) url.flags_ |= hasPortFlag | (std::uint32_t{*record.port} << portShift);
    return url;
}

// Like the other accessors that return a view, this points into href_, so the result must not
// outlive the Url or a change to it.
std::string_view Url::protocol() const {
    return std::string_view(href_).substr(0, schemeEnd_ + 1);
}

std::string_view Url::scheme() const {
    return std::string_view(href_).substr(0, schemeEnd_);
}

std::string_view Url::username() const {
    // Without a host, usernameEnd_ is schemeEnd_ + 1, less than `start`, and the unsigned length
    // below would wrap.
    if (!hasHost()) return {};
    const std::uint32_t start = schemeEnd_ + 3;
    return std::string_view(href_).substr(start, usernameEnd_ - start);
}

std::string_view Url::password() const {
    if (!hasHost() || usernameEnd_ == hostStart_ || href_[usernameEnd_] != ':') return {};
    return std::string_view(href_).substr(usernameEnd_ + 1, hostStart_ - 1 - (usernameEnd_ + 1));
}

std::string_view Url::host() const {
    // A port runs right up to the path. Without one, hostEnd_ must be used, since "/." may stand
    // between host and path.
    const std::uint32_t end = (flags_ & hasPortFlag) != 0 ? pathStart_ : hostEnd_;
    return std::string_view(href_).substr(hostStart_, end - hostStart_);
}

std::string_view Url::hostname() const {
    return std::string_view(href_).substr(hostStart_, hostEnd_ - hostStart_);
}

std::string_view Url::port() const {
    if ((flags_ & hasPortFlag) == 0) return {};
    return std::string_view(href_).substr(hostEnd_ + 1, pathStart_ - hostEnd_ - 1);
}

std::string_view Url::pathname() const {
    const std::uint32_t end = queryStart_ != npos      ? queryStart_
                              : fragmentStart_ != npos ? fragmentStart_
                                                       : static_cast<std::uint32_t>(href_.size());
    return std::string_view(href_).substr(pathStart_, end - pathStart_);
}

std::string_view Url::search() const {
    if (queryStart_ == npos) return {};
    const std::uint32_t end = fragmentStart_ != npos ? fragmentStart_ : static_cast<std::uint32_t>(href_.size());
    if (end - queryStart_ == 1) return {};  // an empty query reads as ""
    return std::string_view(href_).substr(queryStart_, end - queryStart_);
}

std::string_view Url::hash() const {
    // A lone "#" reads as "" here, though hasFragment() is still true.
    if (fragmentStart_ == npos || fragmentStart_ + 1 == href_.size()) return {};
    return std::string_view(href_).substr(fragmentStart_);
}

std::string Url::origin() const {
    const std::string_view s = scheme();
    // Not the same test as isSpecial(): "file" is special too, yet its origin is "null".
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp")
        return std::string(s) + "://" + std::string(host());
    if (s == "blob") {
        // The origin of the URL in the path, when that is a web URL.
        const auto inner = parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    }
    return "null";
}

bool Url::hasHost() const {
    return (flags_ & hasHostFlag) != 0;
}

std::optional<std::uint16_t> Url::portNumber() const {
    if ((flags_ & hasPortFlag) == 0) return std::nullopt;
    // The shift drops the flag bits, leaving only the port.
    return static_cast<std::uint16_t>(flags_ >> portShift);
}

bool Url::hasOpaquePath() const {
    return (flags_ & opaquePathFlag) != 0;
}

bool Url::hasQuery() const {
    return queryStart_ != npos;
}

bool Url::hasFragment() const {
    return fragmentStart_ != npos;
}

bool Url::isSpecial() const {
    return (flags_ & specialFlag) != 0;
}

}  // namespace kavora::url
