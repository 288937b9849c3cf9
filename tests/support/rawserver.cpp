/*
 * Serves scripted bytes over plain sockets from one background thread. Loop accepts a connection,
 * Serve reads its request head, records it and sends what the responder returns, and the
 * connection is closed before the next is accepted.
 */
#include "tests/support/rawserver.h"

#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/sockets.h"


namespace testsupport {

namespace {

constexpr int kPollMs = 100;
constexpr int kMaxRequestMs = 10000;

}  // namespace

TestRawHttpServer::TestRawHttpServer(std::string response)
    : TestRawHttpServer(Responder([response](const std::string&) { return response; })) {}

TestRawHttpServer::TestRawHttpServer(Responder responder) : responder_(std::move(responder)) {
    listener_ = ListenLoopback(port_, "raw server");
    thread_ = std::thread([this] { Loop(); });
}

TestRawHttpServer::~TestRawHttpServer() { Stop(); }

void TestRawHttpServer::Stop() {
    // The exchange lets just the first call through, so the listener is closed once. The join
    // comes before the close because Loop still polls that descriptor.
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
        int c = AcceptWithin(listener_, kPollMs);
        if (c < 0) continue;
        Serve(c);
        ::close(c);
    }
}

void TestRawHttpServer::Serve(int client) {
    std::string buf;
    size_t end = ReadHttpHead(client, buf, stopping_, kMaxRequestMs);
    // An incomplete head is neither recorded nor answered.
    if (end == std::string::npos) return;
    std::string head = buf.substr(0, end);
    {
        // Recorded before answering, so a client that has its answer will find its head in
        // Heads().
        std::lock_guard<std::mutex> lock(mu_);
        heads_.push_back(head);
    }
    SendAll(client, responder_(head));
    ::shutdown(client, SHUT_WR);
}

}  // namespace testsupport
