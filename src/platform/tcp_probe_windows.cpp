#include "platform/tcp_probe.hpp"

#include <string>

#include "support/winsock.hpp"
// After Winsock's headers, which must come before windows.h.
#include "platform/text_windows.hpp"

namespace kavora::platform {
namespace {

// Winsock is started once and stays up for the life of the process.
bool winsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool setBlocking(SOCKET socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    // FIONBIO is an unsigned constant for a signed parameter; the bits are what count.
    return ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) == 0;
}

}  // namespace

bool tcpConnectProbe(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    if (!winsockStarted()) return false;
    ADDRINFOW hints{};
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* raw = nullptr;
    const std::wstring service = std::to_wstring(port);
    if (GetAddrInfoW(toUtf16(host).c_str(), service.c_str(), &hints, &raw) != 0 || raw == nullptr) return false;
    const support::AddressList addresses(raw);
    const ADDRINFOW& first = *addresses;  // only the first address is tried

    const support::Socket socket(::socket(first.ai_family, SOCK_STREAM, IPPROTO_TCP));
    if (!socket || !setBlocking(socket.get(), false)) return false;
    const int started = ::connect(socket.get(), first.ai_addr, static_cast<int>(first.ai_addrlen));
    const int connectError = WSAGetLastError();
    if (!setBlocking(socket.get(), true)) return false;
    if (started == 0) return true;
    if (connectError != WSAEWOULDBLOCK) return false;

    // Winsock reports a connection that opened as writable and one that failed as an exception.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.get(), &writable);
    FD_SET(socket.get(), &failed);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timeval limit{static_cast<long>(seconds.count()),
                  static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds).count())};
    const int ready = ::select(0, nullptr, &writable, &failed, &limit);
    if (ready <= 0) return false;  // timed out, or the wait failed
    if (FD_ISSET(socket.get(), &writable)) return true;
    int pending = 0;
    int length = sizeof pending;
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) != 0) return false;
    return pending == 0;
}

}  // namespace kavora::platform
