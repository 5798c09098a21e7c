#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace kavora::platform {

// One TCP connection attempt: resolves `host` with the system resolver, takes the first address only, and
// connects within `timeout`. True when the connection opened; the socket is closed without sending anything.
// Every failure (resolution, socket, connect, timeout) is false. Name resolution itself has no time limit.
bool tcpConnectProbe(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace kavora::platform
