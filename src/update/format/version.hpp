#pragma once
// Semantic Versioning 2.0.0 versions (https://semver.org/spec/v2.0.0.html), read strictly, ordered by the
// updater's precedence and written back in canonical form.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kavora::update {

struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> preRelease;  // dot-separated identifiers after "-", in order
    std::vector<std::string> build;       // dot-separated identifiers after "+", in order

    // major "." minor "." patch, then "-" and the pre-release identifiers, then "+" and the build identifiers.
    std::string toString() const;

    friend bool operator==(const Version&, const Version&) = default;
};

// Reads `text` with the Semantic Versioning 2.0.0 grammar and nothing else: three numeric components without
// leading zeros (each at most 2^64 - 1), an optional pre-release part (numeric identifiers without leading
// zeros) and an optional build part; no blanks, no "v" prefix. The error is a short description of the first
// fault, for example "unexpected character 'x' after patch version number".
std::expected<Version, std::string> parseVersion(std::string_view text);

// The updater's order of versions; the first difference decides:
//  1. major, minor and patch as numbers;
//  2. a version without a pre-release ranks above one with it; otherwise identifiers left to right: numeric ones
//     by value, numeric below alphanumeric, alphanumeric ones byte by byte in ASCII order, then the longer list;
//  3. build metadata takes part too: none ranks below some; otherwise as in 2, except that numeric identifiers of
//     equal value rank by length (more leading zeros is higher).
// So 5.7.0-rc.1 < 5.7.0 < 5.7.0+1, and a "strictly greater" result means "newer".
std::strong_ordering comparePrecedence(const Version& a, const Version& b);

}  // namespace kavora::update
