/*
 * Answers HTTP requests on a loopback port with one fixed byte string. The constructor opens the
 * listener and starts a single thread, which takes connections one at a time: read the head, send
 * the bytes, close. The destructor raises a flag that the thread notices between short polls.
 */
#include "tests/support/cannedserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

CannedHttpServer::CannedHttpServer(std::string response) : response_(std::move(response)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

CannedHttpServer::~CannedHttpServer() {
    stopping_.store(true);
    // The thread must be gone before the listener is closed, since it still polls that descriptor.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string CannedHttpServer::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

void CannedHttpServer::Serve() {
    while (!stopping_.load()) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        // Read the request head (bounded in time and size), then answer and close.
        std::string head;
        char buf[2048];
        // Only silent polls count as waits, so a client may stay quiet for 100 * 50 ms = 5 s in
        // total.
        for (int waits = 0; waits < 100 && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 50) <= 0) {
                ++waits;
                if (stopping_.load()) break;
                continue;
            }
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        if (head.find("\r\n\r\n") != std::string::npos) {
            // Counted before sending, so a client that has its answer finds itself included.
            ++requests_;
            size_t sent = 0;
            while (sent < response_.size()) {
                // send may accept only part of the data, hence the loop.
                ssize_t n = ::send(c, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
        }
        ::shutdown(c, SHUT_WR);
        ::close(c);
    }
}

}  // namespace testsupport
