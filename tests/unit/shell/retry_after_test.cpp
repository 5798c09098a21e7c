// A server's Retry-After, in both of its forms, and what is not one.

#include <gtest/gtest.h>

#include "shell/retry_after.hpp"

namespace kavora::shell {
namespace {

TEST(RetryAfter, SecondsOrAnHttpDateCountedFromNow) {
    // Sun, 06 Nov 1994 08:49:37 GMT
    const auto now = std::chrono::sys_days{std::chrono::year(1994) / 11 / 6} + std::chrono::hours(8) +
                     std::chrono::minutes(49) + std::chrono::seconds(37);
    const struct {
        const char* value;
        std::optional<int> seconds;
    } cases[] = {
        {"120", 120},
        {"0", 0},
        {" 7\t", 7},
        {"3600", 3600},
        {"3601", 3600},
        {"99999999999999999999999999", 3600},
        {"Sun, 06 Nov 1994 08:51:37 GMT", 120},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 0},
        {"Sat, 05 Nov 1994 08:49:37 GMT", 0},             // in the past
        {"Mon, 07 Nov 1994 08:49:37 GMT", 3600},          // a day: cut
        {"Sun, 06 Nov 1994 08:49:60 GMT", 23},            // a leap second
        {"Mon, 06 Nov 1994 08:51:37 GMT", std::nullopt},  // the wrong day's name
        {"Sun, 31 Nov 1994 08:51:37 GMT", std::nullopt},  // no such date
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},  // obsolete forms are not read
        {"Sun Nov  6 08:49:37 1994", std::nullopt},
        {"Sun, 06 Nov 1994 08:51:37 UTC", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"+5", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& one : cases) EXPECT_EQ(readRetryAfter(one.value, now), one.seconds) << one.value;
}

}  // namespace
}  // namespace kavora::shell
