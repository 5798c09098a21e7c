/*
 * Checks that version text is parsed strictly, written back unchanged and put in a total order.
 * Valid and refused texts go straight to parseVersion, whose result holds either a Version or an
 * error text. The ordering checks go through a helper that unwraps the result, so a text that
 * fails to parse is reported there as well.
 */
#include "update/format/version.hpp"

#include <gtest/gtest.h>

namespace kavora::update {
namespace {

// Unwraps a text that is expected to parse. A refusal is recorded as a non-fatal failure and a
// default Version is returned, so the calling test runs on and may report follow-up failures from
// that default.
Version v(std::string_view text) {
    auto parsed = parseVersion(text);
    EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
    return parsed.value_or(Version{});
}

TEST(Version, ValidFormsReadAndWriteBackUnchanged) {
    // The edges of the grammar: 18446744073709551615 is the largest 64-bit number, while a numeric
    // pre-release identifier may be longer than that. "0a" may begin with a zero because it is not
    // all digits, and build metadata may even hold "001".
    for (const char* text : {"0.0.0", "5.7.0", "10.20.30", "18446744073709551615.0.0", "1.0.0-0", "1.0.0-0a",
                             "1.0.0-alpha.1", "1.0.0--", "1.0.0-x-y-z.--", "5.7.0+001", "5.7.0+build.01.a-b",
                             "1.0.0-rc.1+exp.sha.5114f85", "1.0.0-99999999999999999999999"}) {
        const auto parsed = parseVersion(text);
        // The message is evaluated only on failure, so error() is not called on a result that
        // holds a value.
        ASSERT_TRUE(parsed) << text << ": " << parsed.error();
        EXPECT_EQ(parsed->toString(), text);
    }
    const Version parsed = v("1.2.3-rc.1+b.7");
    EXPECT_EQ(parsed.major, 1u);
    EXPECT_EQ(parsed.minor, 2u);
    EXPECT_EQ(parsed.patch, 3u);
    // Identifiers are split at the dots, without the leading '-' or '+', and numeric ones stay
    // text; that is how "001" can be written back with its zeros.
    EXPECT_EQ(parsed.preRelease, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(parsed.build, (std::vector<std::string>{"b", "7"}));
}

TEST(Version, InvalidFormsAreRefusedWithADescription) {
    const struct {
        const char* text;
        const char* description;  // "" when any description will do
    } cases[] = {
        {"", "empty string, expected a semantic version"},
        {"5", "unexpected end of input after major version number, expected '.'"},
        {"5.7", "unexpected end of input after minor version number, expected '.'"},
        {"5.7.", "unexpected end of input while parsing patch version number"},
        {"5.7.0.1", "unexpected character '.' after patch version number"},
        {"05.7.0", "invalid leading zero in major version number"},
        {"5.07.0", "invalid leading zero in minor version number"},
        {"5.7.00", "invalid leading zero in patch version number"},
        {"v5.7.0", "unexpected character 'v' while parsing major version number"},
        {"V5.7.0", ""},
        {" 5.7.0", ""},
        {"5.7.0 ", "unexpected character ' ' after patch version number"},
        {"5.7.0-", "empty identifier segment in pre-release version"},
        {"5.7.0+", "empty identifier segment in build metadata"},
        {"5.7.0-rc..1", "empty identifier segment in pre-release version"},
        {"5.7.0-01", "invalid leading zero in pre-release version identifier"},
        {"5.7.0-rc.01", "invalid leading zero in pre-release version identifier"},
        {"5.7.0-r_c", "unexpected character '_' after pre-release version"},
        {"5.7.0+b..1", "empty identifier segment in build metadata"},
        {"5.7.0+a.", "empty identifier segment in build metadata"},
        {"5.7.0+b+2", "unexpected character '+' after build metadata"},
        {"5.7.0-rc.1+", "empty identifier segment in build metadata"},
        {"5.7.0-\xc3\xa9", "unexpected byte 0xC3 in pre-release version"},
        {"18446744073709551616.0.0", "value of major version number exceeds 18446744073709551615"},
        {"5.-7.0", "unexpected character '-' while parsing minor version number"},
        {"5.7.0\n", "unexpected byte 0x0A after patch version number"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseVersion(c.text);
        // Must end the test on failure: error() below may be called only on a result without a
        // value.
        ASSERT_FALSE(parsed) << c.text;
        if (*c.description) {
            EXPECT_EQ(parsed.error(), c.description) << c.text;
        }
    }
    // The explicit length of 6 takes in the NUL after the five characters of "5.7.0". It cannot be
    // a row of the table, where a const char* would end at the NUL and read as a valid version.
    EXPECT_FALSE(parseVersion(std::string_view("5.7.0\0", 6)));
}

TEST(Version, PrecedenceOrdersEachPairStrictly) {
    // Numeric identifiers compare by value at any length: the 20 nines come before the 21-digit
    // number, although as text '9' sorts after '1'. Build metadata decides only when all else is
    // equal, so "5.7.0-rc.1+9" stays below "5.7.0". Equal build numbers are ordered by their
    // leading zeros: 1, 01, 001, then 2.
    const std::pair<const char*, const char*> lowerHigher[] = {
        {"1.0.0", "2.0.0"},
        {"2.0.0", "2.1.0"},
        {"2.1.0", "2.1.1"},
        {"1.9.0", "1.10.0"},
        // the chain of semver.org
        {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"1.0.0-alpha.beta", "1.0.0-beta"},
        {"1.0.0-beta", "1.0.0-beta.2"},
        {"1.0.0-beta.2", "1.0.0-beta.11"},
        {"1.0.0-beta.11", "1.0.0-rc.1"},
        {"1.0.0-rc.1", "1.0.0"},
        {"1.0.0-A", "1.0.0-a"},
        {"1.0.0--", "1.0.0-a"},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
        {"5.7.0-rc.1", "5.7.0"},
        // build metadata takes part
        {"5.7.0", "5.7.0+1"},
        {"5.7.0+1", "5.7.0+2"},
        {"5.7.0+2", "5.7.0+10"},
        {"5.7.0+1", "5.7.0+01"},
        {"5.7.0+01", "5.7.0+001"},
        {"5.7.0+001", "5.7.0+2"},
        {"5.7.0+9", "5.7.0+a"},
        {"5.7.0+a", "5.7.0+a.1"},
        {"5.7.0+a.b", "5.7.0+b"},
        {"5.7.0-rc.1+9", "5.7.0"},
        {"5.7.0+zzz", "5.7.1"},
        {"5.7.0", "5.8.0-beta.1"},
        {"5.6.9", "5.7.0"},
    };
    for (const auto& [lower, higher] : lowerHigher) {
        EXPECT_EQ(comparePrecedence(v(lower), v(higher)), std::strong_ordering::less) << lower << " < " << higher;
        // The swapped call catches a comparison that answers "less" whichever way round it is
        // asked.
        EXPECT_EQ(comparePrecedence(v(higher), v(lower)), std::strong_ordering::greater) << higher << " > " << lower;
    }
    for (const char* same : {"5.7.0", "5.7.0-rc.1", "5.7.0+001", "1.0.0-beta.11+exp.7"})
        EXPECT_EQ(comparePrecedence(v(same), v(same)), std::strong_ordering::equal) << same;
}

}  // namespace
}  // namespace kavora::update
