#include "platform/tcp_probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/file_descriptor.hpp"

namespace kavora::platform {
namespace {

bool setBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

}  // namespace

bool tcpConnectProbe(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw) != 0 || !raw) return false;
    const support::UniquePtr<addrinfo, freeaddrinfo> addresses(raw);
    const addrinfo& first = *addresses;  // only the first address is tried

    const support::FileDescriptor socket(::socket(first.ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || !setBlocking(socket.get(), false)) return false;
    const int started = ::connect(socket.get(), first.ai_addr, first.ai_addrlen);
    const int connectError = errno;
    if (!setBlocking(socket.get(), true)) return false;
    if (started == 0) return true;
    if (connectError != EINPROGRESS && connectError != EWOULDBLOCK) return false;

    // Writable means the attempt has ended; on Linux a refused connection is writable too, so the socket's
    // pending error decides.
    pollfd wait{socket.get(), POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;  // timed out, or the wait failed
    int pending = 0;
    socklen_t length = sizeof pending;
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &pending, &length) != 0) return false;
    return pending == 0;
}

}  // namespace kavora::platform
