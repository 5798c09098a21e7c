/*
 * Turns the text of a Retry-After value into whole seconds, or into nothing when it fits neither
 * accepted form. readRetryAfter strips the blanks and lets the text choose the path: digits alone
 * are added up on the spot, everything else must pass readImfFixdate, whose time is measured
 * against `now`. The helpers report failure with an empty optional and keep no state.
 */
#include "shell/retry_after.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kavora::shell {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the `count` digits at `at`, or nothing when one of them is no digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    // Reads text[i] unchecked, so at + count must lie within the text.
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT", exactly so. The day's name must be that of the date.
std::optional<std::chrono::sys_seconds> readImfFixdate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The length is tested first: it keeps each fixed offset and substr below in range.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT")
        return std::nullopt;
    const auto day = digitsAt(text, 5, 2), year = digitsAt(text, 12, 4), hour = digitsAt(text, 17, 2),
               minute = digitsAt(text, 20, 2), second = digitsAt(text, 23, 2);
    const auto month = std::ranges::find(months, text.substr(8, 3));
    const auto weekday = std::ranges::find(days, text.substr(0, 3));
    if (!day || !year || !hour || !minute || !second || month == months.end() || weekday == days.end())
        return std::nullopt;
    // A leap second (60) is allowed by the grammar and read as the next second.
    if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(month - months.begin() + 1)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses days the month lacks, such as 30 Feb, before the date is turned into a day count.
    if (!date.ok()) return std::nullopt;
    const std::chrono::sys_days days_{date};
    // c_encoding counts from Sunday as 0, the order of `days`: 6 Nov 1994 gives 0 and matches Sun.
    if (std::chrono::weekday(days_).c_encoding() != static_cast<unsigned>(weekday - days.begin())) return std::nullopt;
    return days_ + std::chrono::hours(*hour) + std::chrono::minutes(*minute) + std::chrono::seconds(*second);
}

}  // namespace

std::optional<int> readRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
    const std::string_view text = trimmed(value);
    // Needed before the digit test, since all_of is true for an empty range and would yield 0.
    if (text.empty()) return std::nullopt;
    if (std::ranges::all_of(text, isDigit)) {
        // Many digits are simply a long time: counted only as far as the cut.
        std::int64_t seconds = 0;
        for (const char c : text) {
            // Cutting at each step keeps the product small: 99999 runs 9, 99, 999, 3600, 3600, and
            // the sum never exceeds 36009.
            seconds = std::min<std::int64_t>(seconds * 10 + (c - '0'), longestRetryAfterSeconds);
        }
        return static_cast<int>(seconds);
    }
    const auto when = readImfFixdate(text);
    if (!when) return std::nullopt;
    // duration_cast drops the fraction toward zero: 1.5 seconds left count as 1.
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(*when - now).count();
    return static_cast<int>(std::clamp<std::int64_t>(wait, 0, longestRetryAfterSeconds));
}

}  // namespace kavora::shell
