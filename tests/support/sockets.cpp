/*
 * Wraps the IPv4 loopback socket calls that the test servers share. Sockets are opened
 * close-on-exec, so programs the tests start do not inherit them. Waiting is done with poll and a
 * time limit, which lets a server thread return regularly to check its stop flag.
 */
#include "tests/support/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr int kPollMs = 100;

}  // namespace

int ConnectLoopback(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

int ListenLoopback(int& port, const char* who) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) throw std::runtime_error(std::string(who) + ": socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address still has port 0 here, so the kernel picks a free port; getsockname then writes
    // the chosen one back into it.
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(s);
        throw std::runtime_error(std::string(who) + ": cannot listen on 127.0.0.1");
    }
    port = ntohs(a.sin_port);
    return s;
}

int AcceptWithin(int listener, int waitMs) {
    pollfd p{listener, POLLIN, 0};
    // A timeout and a poll error both give -1, so a caller's loop simply tries again.
    if (::poll(&p, 1, waitMs) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

size_t ReadHttpHead(int fd, std::string& buf, const std::atomic<bool>& stop, int maxMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        if (stop || std::chrono::steady_clock::now() > deadline || buf.size() > 65536) return std::string::npos;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char tmp[4096];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return std::string::npos;
        buf.append(tmp, static_cast<size_t>(n));
    }
    // For "GET / HTTP/1.1" followed directly by the blank line the result is 14. Body bytes that
    // arrived with the head stay in buf behind it.
    return end;
}

void SendAll(int fd, std::string_view data) {
    size_t off = 0;
    while (off < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process. A send may take only part of the data, hence the offset.
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

}  // namespace testsupport
