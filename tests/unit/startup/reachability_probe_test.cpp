// The probe against loopback only: a listener that accepts, a closed port, a connect that hangs (a listener
// whose accept queue is full), and a name that does not resolve.

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "main/reachability_probe.hpp"
#include "platform/tcp_probe.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;

// The first address the system resolver gives for `host`, the only one the probe tries: for "localhost" that
// is ::1 on a machine whose hosts file lists it first (as Debian's default file does), else 127.0.0.1.
std::pair<sockaddr_storage, socklen_t> firstAddress(const char* host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    sockaddr_storage address{};
    socklen_t length = 0;
    EXPECT_EQ(getaddrinfo(host, "0", &hints, &list), 0) << host;
    if (list) {
        std::memcpy(&address, list->ai_addr, list->ai_addrlen);
        length = list->ai_addrlen;
        freeaddrinfo(list);
    }
    return {address, length};
}

// A listening socket with an ephemeral port on the first address of `host`; never accepts.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    explicit Listener(int backlog, const char* host = "127.0.0.1") {
        auto [address, length] = firstAddress(host);
        fd = socket(address.ss_family, SOCK_STREAM, 0);
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(listen(fd, backlog), 0);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    }
    ~Listener() { close(fd); }
};

std::uint16_t closedPort() {
    Listener taken(1);
    return taken.port;  // closed again when `taken` goes
}

TEST(TcpProbe, AcceptingListenerIsReachable) {
    Listener listener(16);
    EXPECT_TRUE(platform::tcpConnectProbe("127.0.0.1", listener.port, 3s));
    Listener local(16, "localhost");
    EXPECT_TRUE(platform::tcpConnectProbe("localhost", local.port, 3s));
}

TEST(TcpProbe, ClosedPortIsUnreachableAtOnce) {
    const auto port = closedPort();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::tcpConnectProbe("127.0.0.1", port, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "a refusal must not wait for the limit";
}

TEST(TcpProbe, UnresolvableNameIsUnreachable) {
    EXPECT_FALSE(platform::tcpConnectProbe("kavora-probe-test.invalid", 443, 3s));
}

TEST(TcpProbe, HangingConnectEndsAtTheLimit) {
    // With the accept queue full, the kernel drops further handshakes: the next connect hangs.
    Listener full(0);
    std::vector<int> queued;
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(full.port);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }
    // The queue is full once it holds more than the backlog (TCP_INFO of a listener: the queue's length).
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    tcp_info info{};
    for (socklen_t length = sizeof info; std::chrono::steady_clock::now() < deadline; length = sizeof info) {
        ASSERT_EQ(getsockopt(full.fd, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
        if (info.tcpi_unacked >= 1) break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(info.tcpi_unacked, 1u) << "the accept queue never filled";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::tcpConnectProbe("127.0.0.1", full.port, 1s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms) << "the attempt really hung";
    for (const int fd : queued) close(fd);
}

TEST(ProbeReachable, OnlyATrueAnswerInTimeCounts) {
    EXPECT_TRUE(probeReachable([](std::promise<bool> answer) { answer.set_value(true); }, 1s));
    EXPECT_FALSE(probeReachable([](std::promise<bool> answer) { answer.set_value(false); }, 1s));
    EXPECT_FALSE(probeReachable([](std::promise<bool>) {}, 1s)) << "a probe that ends without an answer";
}

TEST(ProbeReachable, ALateAnswerIsDroppedAndTheWaitEndsAtTheDeadline) {
    // The probe answers only when the test lets it, long after the deadline (or after 60 s at most).
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    auto finishedFuture = finished->get_future();
    const auto start = std::chrono::steady_clock::now();
    const bool reachable = probeReachable(
        [released = release->get_future().share(), finished](std::promise<bool> answer) {
            released.wait_for(60s);
            answer.set_value(true);  // nobody is waiting any more: harmless
            finished->set_value();
        },
        200ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    release->set_value();
    EXPECT_FALSE(reachable);
    EXPECT_GE(waited, 200ms);
    EXPECT_LT(waited, 30s) << "the wait ended at the deadline, not with the answer";
    EXPECT_EQ(finishedFuture.wait_for(30s), std::future_status::ready) << "the probe thread ran on and ended";
}

}  // namespace
}  // namespace kavora
