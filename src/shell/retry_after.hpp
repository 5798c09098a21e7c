#pragma once
// A server's Retry-After header (RFC 9110, section 10.2.3): when the offline page should ask the service again.

#include <chrono>
#include <optional>
#include <string_view>

namespace kavora::shell {

// The longest wait a Retry-After may set: the offline page goes on asking at least this often.
inline constexpr int longestRetryAfterSeconds = 3600;

// The seconds to wait, from `value`: delay-seconds (digits only) or an IMF-fixdate ("Sun, 06 Nov 1994 08:49:37
// GMT"), which counts from `now`. A date in the past is 0; anything longer than longestRetryAfterSeconds is cut to
// it. Nothing (no error text: a header the shell cannot read is simply not used) for any other value, leading or
// trailing blanks apart.
std::optional<int> readRetryAfter(std::string_view value, std::chrono::system_clock::time_point now);

}  // namespace kavora::shell
