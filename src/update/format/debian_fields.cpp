/*
 * Reads a package's name, version and architecture from control text, tests whether such values
 * are well formed, and compares two sets of them. The three jobs are separate: parseDebianFields
 * checks the layout of the text but not the characters of a value, so a caller that needs
 * well-formed values also has to ask the isDebian functions. checkOfferedFields compares the
 * values as plain text.
 */
#include "update/format/debian_fields.hpp"

#include <algorithm>
#include <array>
#include <optional>

namespace kavora::update {
namespace {

constexpr std::size_t longestValue = 128;

bool isLowerOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isLetterOrDigit(char c) {
    return isLowerOrDigit(c) || (c >= 'A' && c <= 'Z');
}

// Only blanks and tabs go; a carriage return stays part of the value.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::expected<DebianPackageFields, std::string> parseDebianFields(std::string_view text) {
    // One slot for each entry of `names`, in the same order. A slot without a value means the
    // field has not been seen, which serves both the check for duplicates and the one for missing
    // fields.
    std::array<std::optional<std::string>, 3> values;
    constexpr std::array<std::string_view, 3> names = {"Package", "Version", "Architecture"};
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A line feed at the very end leaves nothing to read, so it does not count as an empty
        // line. An empty line between fields is refused below.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == ' ' || line.front() == '\t')
            return std::unexpected("the package's control data has a line that is not a field");
        // Only the first colon separates, so "Version: 1:2.0" gives the value "1:2.0".
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return std::unexpected("the package's control data has a line that is not a field");
        const std::string_view name = line.substr(0, colon);
        // The comparison is exact: "version" in lower case is an unexpected field.
        const auto known = std::ranges::find(names, name);
        if (known == names.end()) return std::unexpected("the package's control data has an unexpected field");
        auto& value = values[static_cast<std::size_t>(known - names.begin())];
        if (value) return std::unexpected("the package's control data has its " + std::string(name) + " field twice");
        const std::string_view content = trimmed(line.substr(colon + 1));
        if (content.empty()) return std::unexpected("the package's " + std::string(name) + " field is empty");
        value = std::string(content);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!values[i]) return std::unexpected("the package's control data has no " + std::string(names[i]) + " field");
    // Relies on `names` having the order of the struct's members; reordering one alone would put
    // values into the wrong members.
    return DebianPackageFields{std::move(*values[0]), std::move(*values[1]), std::move(*values[2])};
}

bool isDebianPackageName(std::string_view text) {
    // The size is tested first, because front() must not be called on empty text.
    if (text.size() < 2 || text.size() > longestValue || !isLowerOrDigit(text.front())) return false;
    return std::ranges::all_of(text, [](char c) { return isLowerOrDigit(c) || c == '+' || c == '-' || c == '.'; });
}

bool isDebianVersion(std::string_view text) {
    if (text.empty() || text.size() > longestValue || text.front() < '0' || text.front() > '9') return false;
    return std::ranges::all_of(
        text, [](char c) { return isLetterOrDigit(c) || c == '.' || c == '+' || c == '~' || c == '-' || c == ':'; });
}

bool isDebianArchitecture(std::string_view text) {
    // The character set below allows '-', so a leading one needs a test of its own. Names and
    // versions exclude it through their rule for the first character.
    if (text.empty() || text.size() > longestValue || text.front() == '-') return false;
    return std::ranges::all_of(text, [](char c) { return isLowerOrDigit(c) || c == '-'; });
}

// Versions are compared byte by byte, not by Debian's ordering: "1.0" and "1.0-0" count as
// different.
std::expected<void, std::string> checkOfferedFields(const DebianPackageFields& package,
                                                    const DebianPackageFields& offered) {
    if (package.name != offered.name)
        return std::unexpected("the package is named " + package.name + ", not the offered " + offered.name);
    if (package.version != offered.version)
        return std::unexpected("the package is version " + package.version + ", not the offered " + offered.version);
    if (package.architecture != offered.architecture)
        return std::unexpected("the package is for " + package.architecture + ", not the offered " +
                               offered.architecture);
    return {};
}

}  // namespace kavora::update
