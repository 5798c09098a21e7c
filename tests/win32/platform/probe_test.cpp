// The Winsock probe against loopback only: a listener that accepts, a closed port, and a connect that hangs
// (a listener whose accept queue is full, which Wine passes on to the Linux kernel: it drops the handshake).

#include <winsock2.h>
#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/tcp_probe.hpp"

namespace kavora::platform {
namespace {

using namespace std::chrono_literals;

struct Winsock {
    Winsock() {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A listening socket with an ephemeral port on the first address the resolver gives for `host`, the only one
// the probe tries (for "localhost" that is ::1 where the hosts file lists it first); never accepts.
struct Listener {
    Winsock winsock;
    SOCKET handle = INVALID_SOCKET;
    std::uint16_t port = 0;
    explicit Listener(int backlog, const char* host = "127.0.0.1") {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* first = nullptr;
        EXPECT_EQ(getaddrinfo(host, "0", &hints, &first), 0) << host;
        if (!first) return;
        sockaddr_storage address{};
        std::memcpy(&address, first->ai_addr, first->ai_addrlen);
        int length = static_cast<int>(first->ai_addrlen);
        freeaddrinfo(first);
        handle = socket(address.ss_family, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(listen(handle, backlog), 0);
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~Listener() { closesocket(handle); }
};

TEST(TcpProbe, AcceptingListenerIsReachable) {
    Listener listener(16);
    EXPECT_TRUE(tcpConnectProbe("127.0.0.1", listener.port, 3s));
    Listener local(16, "localhost");
    EXPECT_TRUE(tcpConnectProbe("localhost", local.port, 3s));
}

TEST(TcpProbe, ClosedPortIsUnreachableBeforeTheLimit) {
    std::uint16_t port = 0;
    {
        Listener taken(1);
        port = taken.port;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tcpConnectProbe("127.0.0.1", port, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "a refusal must not wait for the limit";
}

TEST(TcpProbe, HangingConnectEndsAtTheLimit) {
    Listener full(0);
    std::vector<SOCKET> queued;
    for (int i = 0; i < 4; ++i) {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        ioctlsocket(s, static_cast<long>(FIONBIO), &nonBlocking);
        const sockaddr_in address = loopback(full.port);
        connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        queued.push_back(s);
    }
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tcpConnectProbe("127.0.0.1", full.port, 1500ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 1400ms) << "the attempt really hung";
    // The system's own connect time-out is about 21 s: well above this bound.
    EXPECT_LT(waited, 10s) << "the limit, with its milliseconds, ended the wait";
    for (const SOCKET s : queued) closesocket(s);
}

}  // namespace
}  // namespace kavora::platform
