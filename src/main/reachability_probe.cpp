#include "main/reachability_probe.hpp"

#include <thread>

#include "platform/tcp_probe.hpp"

namespace kavora {

void runReachabilityProbe(const ProbeTarget& target, std::promise<bool> answer) {
    const bool reachable = platform::tcpConnectProbe(target.host, target.port, target.connectTimeout);
    // The promise keeps its shared state alive, so setting it after the waiter has gone is harmless.
    answer.set_value(reachable);
}

bool probeReachable(std::function<void(std::promise<bool>)> probe, std::chrono::nanoseconds waitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    std::promise<bool> answer;
    std::future<bool> received = answer.get_future();
    std::thread(std::move(probe), std::move(answer)).detach();
    if (received.wait_until(deadline) != std::future_status::ready) return false;
    try {
        return received.get();
    } catch (const std::future_error&) {
        return false;  // the probe ended without an answer
    }
}

}  // namespace kavora
