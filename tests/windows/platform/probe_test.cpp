// The Winsock probe against loopback only: a listener that accepts, a closed port, and a connect that hangs
// (a listener whose accept queue is full, which Wine passes on to the Linux kernel: it drops the handshake).

#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/tcp_probe.hpp"

namespace kavora::platform {
namespace {

using namespace std::chrono_literals;

// Winsock counts its startups, so each instance pairs one WSAStartup with one WSACleanup and
// several may overlap.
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
    // Address and port are stored in network byte order: port 8080 (0x1F90) is held as the bytes
    // 1F 90.
    address.sin_port = htons(port);
    return address;
}

// A listening socket on 127.0.0.1 with an ephemeral port; never accepts.
struct Listener {
    // Declared before `handle`, so Winsock is started before socket() runs and is shut down only
    // after the destructor has closed the socket.
    Winsock winsock;
    SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    std::uint16_t port = 0;
    explicit Listener(int backlog) {
        sockaddr_in address = loopback(0);
        EXPECT_EQ(bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(handle, backlog), 0);
        int length = sizeof address;
        // Binding to port 0 lets the system choose a port; it is read back here.
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { closesocket(handle); }
};

TEST(TcpProbe, AcceptingListenerIsReachable) {
    Listener listener(16);
    // The system completes the handshake from the backlog, so the probe succeeds although accept()
    // is never called.
    EXPECT_TRUE(tcpConnectProbe("127.0.0.1", listener.port, 3s));
    EXPECT_TRUE(tcpConnectProbe("localhost", listener.port, 3s));
}

TEST(TcpProbe, ClosedPortIsUnreachableBeforeTheLimit) {
    std::uint16_t port = 0;
    {
        // The listener closes at the end of this block, which leaves a port number that was free a
        // moment ago.
        Listener taken(1);
        port = taken.port;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tcpConnectProbe("127.0.0.1", port, 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "a refusal must not wait for the limit";
}

TEST(TcpProbe, HangingConnectEndsAtTheLimit) {
    Listener full(0);
    std::vector<SOCKET> queued;
    for (int i = 0; i < 4; ++i) {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // With a blocking socket, connect would hang the test itself once the queue is full. Its
        // result is ignored, as a pending connect is reported as an error.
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
    // The 100 ms below the limit allow for coarse timers. A limit cut to whole seconds would end
    // after about 1 s and fail here.
    EXPECT_GE(waited, 1400ms) << "the attempt really hung";
    EXPECT_LT(waited, 3s) << "the limit, with its milliseconds, ended the wait";
    for (const SOCKET s : queued) closesocket(s);
}

}  // namespace
}  // namespace kavora::platform
