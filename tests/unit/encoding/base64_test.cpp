/*
 * Checks the base64 decoder against a table of good and bad texts, and the encoder by round trips
 * and fixed results. Each row feeds one text to the decoder and expects either the decoded bytes
 * or an exact error, so the wording and the reported offsets are part of what is tested.
 */
#include <gtest/gtest.h>

#include "encoding/base64.hpp"

namespace kavora::encoding {
namespace {

struct Case {
    std::string_view input;
    std::string_view decoded;  // when error is empty
    std::string_view error;
};

// Names a failing row by its quoted input instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << '"' << c.input << '"';
}

class Base64Decode : public testing::TestWithParam<Case> {};

TEST_P(Base64Decode, Table) {
    const auto result = decodeBase64(GetParam().input);
    // An empty `error` marks a row that must decode; the empty input is such a row and gives no
    // bytes.
    if (GetParam().error.empty()) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(std::string(result->begin(), result->end()), GetParam().decoded);
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), GetParam().error);
    }
}

// In "Zh==" the h stands for 33, binary 100001. One byte needs only its top two bits, and the
// other four must be zero, as in "Zg==".
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    testing::Values(
        // RFC 4648 test vectors
        Case{"", "", ""}, Case{"Zg==", "f", ""}, Case{"Zm8=", "fo", ""}, Case{"Zm9v", "foo", ""},
        Case{"Zm9vYg==", "foob", ""}, Case{"Zm9vYmE=", "fooba", ""}, Case{"Zm9vYmFy", "foobar", ""},
        Case{"+/+/", "\xfb\xff\xbf", ""},
        // symbols outside the alphabet, reported at their offset
        Case{"Zm9v\nYmFy", "", "Invalid symbol 10, offset 4."}, Case{"Zm9v YmFy", "", "Invalid symbol 32, offset 4."},
        Case{"Zm9vYmFy\n", "", "Invalid symbol 10, offset 8."}, Case{"Zm-v", "", "Invalid symbol 45, offset 2."},
        // a stray byte after whole groups is named first, even when an earlier byte is bad too
        Case{"!m9vYmFy\n", "", "Invalid symbol 10, offset 8."},
        // padding in the wrong place
        Case{"Zm==Zm9v", "", "Invalid symbol 61, offset 2."}, Case{"Z===", "", "Invalid symbol 61, offset 1."},
        Case{"====", "", "Invalid symbol 61, offset 0."}, Case{"Zg=a", "", "Invalid symbol 61, offset 2."},
        Case{"Zm9vYg==Zg==", "", "Invalid symbol 61, offset 6."},
        // lengths and padding
        Case{"Zm9vY", "", "Invalid input length: 5"}, Case{"Zg", "", "Invalid padding"},
        Case{"Zm8", "", "Invalid padding"}, Case{"Zg=", "", "Invalid padding"},
        Case{"Zm8==", "", "Invalid symbol 61, offset 3."},
        // bits that no byte uses
        Case{"Zh==", "", "Invalid last symbol 104, offset 1."}, Case{"Zm9=", "", "Invalid last symbol 57, offset 2."}));

TEST(Base64, EncodeRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // 37 leaves remainder 1 when divided by 3, so the lengths 0, 37, 74 up to 222 run through
    // results with no, two and one padding characters.
    for (std::size_t length = 0; length < all.size(); length += 37) {
        const std::string bytes = all.substr(0, length);
        const auto decoded = decodeBase64(encodeBase64(bytes));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes);
    }
    // Round trips would also pass if both directions shared a wrong alphabet; these fixed texts
    // rule that out.
    EXPECT_EQ(encodeBase64("foobar"), "Zm9vYmFy");
    EXPECT_EQ(encodeBase64("fooba"), "Zm9vYmE=");
}

}  // namespace
}  // namespace kavora::encoding
