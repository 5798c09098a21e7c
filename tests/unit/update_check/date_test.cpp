/*
 * Runs tables of texts through parseDateTime: those it accepts with the fields they give, those it
 * refuses with the description of the first thing wrong. The fields are year, month, day, hour,
 * minute, second, nanosecond and the offset from UTC in minutes. The time is kept as written
 * beside its offset, not converted to UTC.
 */
#include "update/format/date.hpp"

#include <gtest/gtest.h>

namespace kavora::update {
namespace {

TEST(DateTime, ReadsRfc3339DateTimes) {
    // A fraction becomes nanoseconds: .5 is 500'000'000, and digits after the ninth are cut off,
    // not rounded. An offset of -05:30 is -(5 * 60 + 30) = -330. Second 60 is allowed at 23:59
    // UTC, which 15:59:60-08:00 is: 15:59 plus 8 hours.
    const struct {
        const char* text;
        DateTime expected;
    } cases[] = {
        {"2024-05-01T12:00:00Z", {2024, 5, 1, 12, 0, 0, 0, 0}},
        {"2024-05-01t12:00:00z", {2024, 5, 1, 12, 0, 0, 0, 0}},
        {"2024-05-01T14:00:00.5+02:00", {2024, 5, 1, 14, 0, 0, 500'000'000, 120}},
        {"1985-04-12T23:20:50.52Z", {1985, 4, 12, 23, 20, 50, 520'000'000, 0}},
        {"2024-05-01T06:30:00.123456789123-05:30", {2024, 5, 1, 6, 30, 0, 123'456'789, -330}},
        {"2024-05-01T12:00:00-00:00", {2024, 5, 1, 12, 0, 0, 0, 0}},
        {"2024-02-29T00:00:00Z", {2024, 2, 29, 0, 0, 0, 0, 0}},
        {"2000-02-29T00:00:00Z", {2000, 2, 29, 0, 0, 0, 0, 0}},
        {"0000-01-01T00:00:00Z", {0, 1, 1, 0, 0, 0, 0, 0}},
        {"9999-12-31T23:59:59.999999999+23:59", {9999, 12, 31, 23, 59, 59, 999'999'999, 1439}},
        {"1990-12-31T23:59:60Z", {1990, 12, 31, 23, 59, 60, 0, 0}},
        {"1990-12-31T15:59:60-08:00", {1990, 12, 31, 15, 59, 60, 0, -480}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDateTime(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(DateTime, RefusesAnythingElse) {
    // Offsets count bytes from zero: the date fills 0 to 9, so the blank after it is at 10. A byte
    // outside ASCII is named by its value. 1900 is no leap year, being divisible by 100 but not by
    // 400, while 2000 above is one.
    const struct {
        const char* text;
        const char* description;  // "" when any description will do
    } cases[] = {
        {"2024-05-01", "premature end of input, expected 'T' and a time of day after the date"},
        {"2024-05-01 12:00:00Z",
         "unexpected character ' ' at offset 10, expected 'T' and a time of day after the date"},
        {"2024-05-01T12:00:00", "premature end of input, expected 'Z' or a UTC offset"},
        {"2024-05-01T12:00Z", "unexpected character 'Z' at offset 16, expected ':' after the minute"},
        {"2024-05-01T12:00:00Z ", "unexpected character ' ' at offset 20, expected the end of the date-time"},
        {"2024-05-01T12:00:00.Z",
         "unexpected character 'Z' at offset 20, expected a digit of the fraction of a second"},
        {"2024-13-01T00:00:00Z", "month out of range"},
        {"2024-00-01T00:00:00Z", "month out of range"},
        {"2024-04-31T00:00:00Z", "day out of range for the month"},
        {"2023-02-29T00:00:00Z", "day out of range for the month"},
        {"1900-02-29T00:00:00Z", "day out of range for the month"},
        {"2024-05-00T00:00:00Z", "day out of range for the month"},
        {"2024-05-01T24:00:00Z", "hour out of range"},
        {"2024-05-01T12:60:00Z", "minute out of range"},
        {"2024-05-01T12:00:61Z", "second out of range"},
        {"2024-05-01T12:00:60Z", "leap second outside 23:59 UTC"},
        {"2024-05-01T12:00:00+0200", ""},
        {"2024-05-01T12:00:00+02", ""},
        {"2024-05-01T12:00:00+24:00", "offset hour out of range"},
        {"2024-05-01T12:00:00+02:60", "offset minute out of range"},
        {"2024-5-01T12:00:00Z", ""},
        {"24-05-01T12:00:00Z", ""},
        {"+2024-05-01T12:00:00Z", ""},
        {"2024-05-01T12:00:00\xc2\xa0Z", "unexpected byte 0xC2 at offset 19, expected 'Z' or a UTC offset"},
        {"", "premature end of input, expected a four-digit year"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDateTime(c.text);
        ASSERT_FALSE(parsed) << c.text;
        // An empty description means that the text has to be refused, whatever the reason given.
        if (*c.description) {
            EXPECT_EQ(parsed.error(), c.description) << c.text;
        }
    }
}

}  // namespace
}  // namespace kavora::update
