#include "tests/support/rawserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>


namespace testsupport {

namespace {

constexpr int kPollMs = 100;
constexpr int kMaxRequestMs = 10000;

}  // namespace

TestRawHttpServer::TestRawHttpServer(std::string response)
    : TestRawHttpServer(Responder([response](const std::string&) { return response; })) {}

TestRawHttpServer::TestRawHttpServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("raw server: socket failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listener_);
        throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Loop(); });
}

TestRawHttpServer::~TestRawHttpServer() { Stop(); }

void TestRawHttpServer::Stop() {
    if (stopping_.exchange(true)) return;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

std::string TestRawHttpServer::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::vector<std::string> TestRawHttpServer::Heads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return heads_;
}

// One connection at a time is enough for scripted answers.
void TestRawHttpServer::Loop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        Serve(c);
        ::close(c);
    }
}

void TestRawHttpServer::Serve(int client) {
    std::string buf;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxRequestMs);
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        if (stopping_ || std::chrono::steady_clock::now() > deadline || buf.size() > 65536) return;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char tmp[4096];
        ssize_t n = ::recv(client, tmp, sizeof tmp, 0);
        if (n <= 0) return;
        buf.append(tmp, static_cast<size_t>(n));
    }
    std::string head = buf.substr(0, end);
    {
        std::lock_guard<std::mutex> lock(mu_);
        heads_.push_back(head);
    }
    std::string out = responder_(head);
    size_t off = 0;
    while (off < out.size()) {
        ssize_t n = ::send(client, out.data() + off, out.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_WR);
}

}  // namespace testsupport
