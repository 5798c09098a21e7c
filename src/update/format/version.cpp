#include "update/format/version.hpp"

#include <algorithm>
#include <optional>

namespace kavora::update {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isIdentifierChar(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool isNumeric(std::string_view s) {
    return std::ranges::all_of(s, isDigit);
}

// A character for an error text: printable ASCII as itself, anything else as its byte value.
std::string describeChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) return std::string("character '") + c + "'";
    static constexpr char hex[] = "0123456789ABCDEF";
    return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 0xF];
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::expected<Version, std::string> read() {
        if (text_.empty()) return std::unexpected("empty string, expected a semantic version");
        Version v;
        const auto major = number("major");
        if (!major) return std::unexpected(major.error());
        if (auto dot = expectDot("major"); !dot) return std::unexpected(dot.error());
        const auto minor = number("minor");
        if (!minor) return std::unexpected(minor.error());
        if (auto dot = expectDot("minor"); !dot) return std::unexpected(dot.error());
        const auto patch = number("patch");
        if (!patch) return std::unexpected(patch.error());
        v.major = *major;
        v.minor = *minor;
        v.patch = *patch;
        if (peek() == '-') {
            ++pos_;
            auto pre = identifiers("pre-release version", false);
            if (!pre) return std::unexpected(pre.error());
            v.preRelease = std::move(*pre);
        }
        if (peek() == '+') {
            ++pos_;
            auto build = identifiers("build metadata", true);
            if (!build) return std::unexpected(build.error());
            v.build = std::move(*build);
        }
        if (pos_ < text_.size()) {
            const char* after = !v.build.empty()        ? "after build metadata"
                                : !v.preRelease.empty() ? "after pre-release version"
                                                        : "after patch version number";
            return std::unexpected("unexpected " + describeChar(text_[pos_]) + " " + after);
        }
        return v;
    }

private:
    std::optional<char> peek() const {
        if (pos_ < text_.size()) return text_[pos_];
        return std::nullopt;
    }

    std::expected<std::uint64_t, std::string> number(const char* name) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
        if (pos_ == start) {
            if (pos_ == text_.size())
                return std::unexpected(std::string("unexpected end of input while parsing ") + name +
                                       " version number");
            return std::unexpected("unexpected " + describeChar(text_[pos_]) + " while parsing " + name +
                                   " version number");
        }
        const std::string_view digits = text_.substr(start, pos_ - start);
        if (digits.size() > 1 && digits[0] == '0')
            return std::unexpected(std::string("invalid leading zero in ") + name + " version number");
        std::uint64_t value = 0;
        for (char c : digits) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (value > (UINT64_MAX - digit) / 10)
                return std::unexpected(std::string("value of ") + name +
                                       " version number exceeds 18446744073709551615");
            value = value * 10 + digit;
        }
        return value;
    }

    std::expected<void, std::string> expectDot(const char* after) {
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            return {};
        }
        if (pos_ == text_.size())
            return std::unexpected(std::string("unexpected end of input after ") + after +
                                   " version number, expected '.'");
        return std::unexpected("unexpected " + describeChar(text_[pos_]) + " after " + after +
                               " version number, expected '.'");
    }

    // Dot-separated identifiers up to the next "+" or the end of the text.
    std::expected<std::vector<std::string>, std::string> identifiers(const std::string& part, bool leadingZeros) {
        std::vector<std::string> result;
        for (;;) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && isIdentifierChar(text_[pos_])) ++pos_;
            const std::string_view id = text_.substr(start, pos_ - start);
            if (id.empty()) {
                if (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != '+')
                    return std::unexpected("unexpected " + describeChar(text_[pos_]) + " in " + part);
                return std::unexpected("empty identifier segment in " + part);
            }
            if (!leadingZeros && id.size() > 1 && id[0] == '0' && isNumeric(id))
                return std::unexpected("invalid leading zero in " + part + " identifier");
            result.emplace_back(id);
            if (pos_ < text_.size() && text_[pos_] == '.') {
                ++pos_;
                continue;
            }
            return result;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Numeric identifiers of any length compared by value: without their leading zeros, the shorter is smaller,
// and equal lengths compare digit by digit.
std::strong_ordering compareNumeric(std::string_view a, std::string_view b) {
    const auto strip = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    const std::string_view sa = strip(a), sb = strip(b);
    if (sa.size() != sb.size()) return sa.size() <=> sb.size();
    return sa.compare(sb) <=> 0;
}

std::strong_ordering compareIdentifiers(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                        bool leadingZerosRank) {
    const std::size_t shared = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const bool numA = isNumeric(a[i]), numB = isNumeric(b[i]);
        std::strong_ordering order = std::strong_ordering::equal;
        if (numA && numB) {
            order = compareNumeric(a[i], b[i]);
            if (order == 0 && leadingZerosRank) order = a[i].size() <=> b[i].size();
        } else if (numA != numB) {
            order = numA ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = a[i].compare(b[i]) <=> 0;  // char_traits<char> compares as unsigned bytes
        }
        if (order != 0) return order;
    }
    return a.size() <=> b.size();
}

}  // namespace

std::string Version::toString() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    const auto append = [&text](char separator, const std::vector<std::string>& ids) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            text += i == 0 ? separator : '.';
            text += ids[i];
        }
    };
    append('-', preRelease);
    append('+', build);
    return text;
}

std::expected<Version, std::string> parseVersion(std::string_view text) {
    return Reader(text).read();
}

std::strong_ordering comparePrecedence(const Version& a, const Version& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    if (a.preRelease.empty() != b.preRelease.empty())
        return a.preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto order = compareIdentifiers(a.preRelease, b.preRelease, false); order != 0) return order;
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compareIdentifiers(a.build, b.build, true);
}

}  // namespace kavora::update
