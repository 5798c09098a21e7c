// Fuzz target of the Retry-After reader: whatever a server sends, the wait it reads is within its bounds, and a
// value read as seconds is read the same with blanks around it.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/retry_after.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavora::shell::longestRetryAfterSeconds;
    using kavora::shell::readRetryAfter;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto now = std::chrono::sys_days{std::chrono::year(2026) / 12 / 18};
    const auto wait = readRetryAfter(text, now);
    if (wait) {
        require(*wait >= 0 && *wait <= longestRetryAfterSeconds);
        require(readRetryAfter(" " + std::string(text) + "\t", now) == wait);
    }
    return 0;
}
