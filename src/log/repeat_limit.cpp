/*
 * Admits one line per interval; refused calls add to a count that the next admitted one returns.
 */
#include "log/repeat_limit.hpp"

namespace kavora {

std::optional<std::uint64_t> RepeatLimit::admit(Clock::time_point now) {
    if (lastWritten_ && now - *lastWritten_ < interval_) {
        ++heldBack_;
        return std::nullopt;
    }
    lastWritten_ = now;
    const std::uint64_t held = heldBack_;
    heldBack_ = 0;
    return held;
}

}  // namespace kavora
