#pragma once
// Keeps a line that outside input can repeat at will (a page sending requests in a loop) from flooding the log.

#include <chrono>
#include <cstdint>
#include <optional>

namespace kavora {

class RepeatLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit RepeatLimit(Clock::duration interval) : interval_(interval) {}

    // Whether the line may be written at `now`: the first time, and then once `interval` has passed since the
    // last line written. When it may, the result is the number of lines held back since that last one; when it
    // may not, nullopt (and the line counts as held back). Not thread-safe: one caller thread, or a lock.
    std::optional<std::uint64_t> admit(Clock::time_point now);

private:
    Clock::duration interval_;
    std::optional<Clock::time_point> lastWritten_;
    std::uint64_t heldBack_ = 0;
};

}  // namespace kavora
