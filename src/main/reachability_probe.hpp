#pragma once
// Can the service be reached? One TCP connection attempt, on a thread of its own, whose one answer set-up
// waits for until a deadline.

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace kavora {

struct ProbeTarget {
    std::string host;
    std::uint16_t port = 443;
    std::chrono::milliseconds connectTimeout{3000};
};

// The probe's work: resolve, connect to the first address within the limit, close. Sends its one answer on
// `answer`; a receiver that stopped waiting is not an error.
void runReachabilityProbe(const ProbeTarget& target, std::promise<bool> answer);

// Starts `probe` on a new thread (never joined) and waits for its answer until `waitLimit` has passed on a
// monotonic clock. True only for a true answer in time; a late answer is dropped. Throws std::system_error when
// the thread cannot be started.
bool probeReachable(std::function<void(std::promise<bool>)> probe, std::chrono::nanoseconds waitLimit);

}  // namespace kavora
