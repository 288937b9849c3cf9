/*
 * Runs a loopback HTTP proxy: one thread accepts connections and gives each its own worker, which
 * reads a request head, records it, checks credentials, connects to a local server and relays
 * bytes until an end closes. The accept loop and the workers watch stopping_, which is how Stop
 * gets them to finish. mu_ guards the worker list and the recorded requests, which tests may read
 * while traffic is running.
 */
#include "tests/support/testproxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "platform/strings.h"
#include "platform/url.h"
#include "tests/support/sockets.h"

namespace testsupport {

namespace {

// Length of one wait; loops look at stopping_ between waits, so this bounds how quickly they
// notice a stop.
constexpr int kPollMs = 100;
constexpr int kMaxConnectionMs = 30000;

// Packs three bytes into 24 bits and emits four 6-bit characters, padding a short tail with "=".
// For example "ab" is 0x616200, giving indexes 24, 22, 8 and so "YWI="; "a" gives "YQ==".
std::string Base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Adding to i instead of subtracting from size() keeps the unsigned arithmetic from wrapping
    // on inputs shorter than two bytes.
    while (i + 2 < in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
        out += t[v >> 18 & 63]; out += t[v >> 12 & 63]; out += t[v >> 6 & 63]; out += t[v & 63];
        i += 3;
    }
    if (i + 1 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16;
        out += t[v >> 18 & 63]; out += t[v >> 12 & 63]; out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
        out += t[v >> 18 & 63]; out += t[v >> 12 & 63]; out += t[v >> 6 & 63]; out += '=';
    }
    return out;
}

bool LocalHost(const std::string& host) { return host == "127.0.0.1" || plat::SameText(host, "localhost"); }

// Copies bytes both ways until one side closes, the proxy stops or the connection is too old.
void Relay(int a, int b, const std::atomic<bool>& stopping) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxConnectionMs);
    char buf[16384];
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        // A timeout returns 0 with no events set, so the loop just goes round to test stopping_
        // and the deadline.
        int r = ::poll(p, 2, kPollMs);
        if (r < 0) return;
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors also go to recv, which delivers bytes still queued before
            // reporting the end.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            SendAll(i == 0 ? b : a, std::string(buf, static_cast<size_t>(n)));
        }
    }
}

}  // namespace

TestProxy::TestProxy(std::string requiredAuth) : requiredAuth_(std::move(requiredAuth)) {
    // Listening starts before the thread does, so the port is known and connectable once the
    // constructor returns.
    listener_ = ListenLoopback(port_, "proxy");
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TestProxy::~TestProxy() { Stop(); }

void TestProxy::Stop() {
    // Only the first call does the work; a later one, such as the destructor's after an explicit
    // Stop, returns here.
    if (stopping_.exchange(true)) return;
    // The accept thread goes first, so no worker can be added after the list is taken.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Joining happens outside the lock, since a worker may still need mu_ to record its
        // request; holding it here would deadlock.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

std::string TestProxy::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> TestProxy::RequestLines() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
}

int TestProxy::RequestCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(lines_.size());
}

std::vector<std::string> TestProxy::ProxyAuthorizations() const {
    std::lock_guard<std::mutex> lock(mu_);
    return auths_;
}

void TestProxy::AcceptLoop() {
    while (!stopping_) {
        int c = AcceptWithin(listener_, kPollMs);
        if (c < 0) continue;
        std::lock_guard<std::mutex> lock(mu_);
        workers_.emplace_back([this, c] {
            Handle(c);
            ::close(c);
        });
    }
}

void TestProxy::Handle(int client) {
    // One request per connection: read its head.
    std::string buf;
    size_t headEnd = ReadHttpHead(client, buf, stopping_, kMaxConnectionMs);
    if (headEnd == std::string::npos) return;
    std::string head = buf.substr(0, headEnd);
    // Bytes that arrived behind the blank line, a body or early tunnel data, are kept to be sent
    // on ahead of the relay.
    std::string rest = buf.substr(headEnd + 4);
    size_t eol = head.find("\r\n");
    std::string requestLine = head.substr(0, eol);
    std::string auth;
    std::string forwarded;   // the header lines that go on to the server
    size_t pos = eol == std::string::npos ? head.size() : eol + 2;
    while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        pos = e + 2;
        size_t colon = line.find(':');
        std::string name = plat::Trim(line.substr(0, colon));
        std::string value = colon == std::string::npos ? "" : plat::Trim(line.substr(colon + 1));
        if (plat::SameText(name, "Proxy-Authorization")) {
            auth = value;
            continue;
        }
        // Dropped because the forwarded request gets its own "Connection: close".
        if (plat::SameText(name, "Proxy-Connection") || plat::SameText(name, "Connection")) continue;
        forwarded += line + "\r\n";
    }
    {
        // Recorded before the credential check, so requests answered with 407 count too. Both
        // pushes share one lock, keeping equal indexes on the same request.
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(requestLine);
        auths_.push_back(auth);
    }
    if (!requiredAuth_.empty() && auth != "Basic " + Base64(requiredAuth_)) {
        SendAll(client,
                "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }

    // The target lies between the first and last space. With fewer than two spaces the connection
    // ends without a reply.
    size_t sp1 = requestLine.find(' ');
    size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return;
    std::string method = requestLine.substr(0, sp1);
    std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string version = requestLine.substr(sp2 + 1);

    if (method == "CONNECT") {
        size_t colon = target.rfind(':');
        std::string host = target.substr(0, colon);
        int port = colon == std::string::npos ? 0 : std::atoi(target.c_str() + colon + 1);
        int up = LocalHost(host) && port > 0 ? ConnectLoopback(port) : -1;
        if (up < 0) {
            SendAll(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        // The client waits for this reply before using the tunnel, so it must precede any relayed
        // bytes.
        SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        if (!rest.empty()) SendAll(up, rest);
        Relay(client, up, stopping_);
        ::close(up);
        return;
    }

    plat::TUrlParts parts;
    int up = -1;
    if (plat::ParseUrl(target, parts) && parts.Scheme == "http" && LocalHost(parts.Server))
        up = ConnectLoopback(parts.Port);
    if (up < 0) {
        SendAll(client, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    SendAll(up, method + " " + parts.Path + " " + version + "\r\n" + forwarded + "Connection: close\r\n\r\n" + rest);
    Relay(client, up, stopping_);
    ::close(up);
}

}  // namespace testsupport
