#include "tests/support/hostileserver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/support/sockets.h"

namespace testsupport {

namespace {

constexpr int kPollMs = 50;
constexpr int kMaxRequestMs = 10000;

std::string Head(const std::string& statusAndHeaders) { return "HTTP/1.1 " + statusAndHeaders + "\r\n\r\n"; }

// 64 KiB of markup that holds no link.
const std::string& Filler() {
    static const std::string filler = [] {
        std::string s;
        while (s.size() < 65536) s += "<p class=f>filler text of a page that goes on and on</p>\n";
        s.resize(65536);
        s.back() = '\n';
        return s;
    }();
    return filler;
}

std::string LinkTo(const char* path) { return std::string("<a href=\"") + path + "\">link</a>\n"; }

}  // namespace

TestHostileServer::TestHostileServer() {
    listener_ = ListenLoopback(port_, "hostile server");
    loop_ = std::thread([this] { Loop(); });
}

TestHostileServer::~TestHostileServer() { Stop(); }

void TestHostileServer::Stop() {
    if (stopping_.exchange(true)) return;
    if (loop_.joinable()) loop_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    ::close(listener_);
}

void TestHostileServer::Route(const std::string& path, THostileAnswer answer, std::string body) {
    std::lock_guard<std::mutex> lock(mu_);
    routes_[path] = Route_{answer, std::move(body)};
}

std::string TestHostileServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TestHostileServer::Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

bool TestHostileServer::WaitForRequest(const std::string& path, int waitMs) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            for (const auto& r : requests_)
                if (r.find(" " + path + " ") != std::string::npos) return true;
        }
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TestHostileServer::Loop() {
    while (!stopping_) {
        int fd = AcceptWithin(listener_, kPollMs);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mu_);
        workers_.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
        });
    }
}

// Sends everything unless the client has gone or the server stops; false then.
bool TestHostileServer::Send(int fd, const char* data, size_t size) const {
    size_t off = 0;
    while (off < size) {
        if (stopping_) return false;
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, kPollMs);
        if (r < 0) return false;
        if (r == 0) continue;
        if (p.revents & (POLLERR | POLLHUP)) return false;
        ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        off += static_cast<size_t>(n);
    }
    return true;
}

void TestHostileServer::Serve(int fd) {
    // One request per connection: every answer closes it.
    std::string buf;
    size_t end = ReadHttpHead(fd, buf, stopping_, kMaxRequestMs);
    if (end == std::string::npos) return;
    const std::string line = buf.substr(0, buf.find("\r\n"));
    std::string path;
    {
        size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b != std::string::npos) path = line.substr(a + 1, b - a - 1);
        path = path.substr(0, path.find('?'));
    }
    Route_ route{THostileAnswer::Page, ""};
    bool routed = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(line);
        auto it = routes_.find(path);
        if (it != routes_.end()) {
            route = it->second;
            routed = true;
        }
    }
    auto send = [&](const std::string& s) { return Send(fd, s.data(), s.size()); };
    if (!routed) {
        send(Head("404 Not Found\r\nContent-Length: 9\r\nConnection: close") + "not found");
        return;
    }
    const std::string html = "Content-Type: text/html\r\nConnection: close";
    switch (route.answer) {
        case THostileAnswer::Page:
            send(Head("200 OK\r\n" + html + "\r\nContent-Length: " + std::to_string(route.body.size())) + route.body);
            break;
        case THostileAnswer::Endless:
            if (!send(Head("200 OK\r\n" + html) + "<html><head><title>Endless</title></head><body>" +
                      LinkTo(kHostileFirstLink)))
                return;
            while (send(Filler())) {
            }
            break;
        case THostileAnswer::Drip: {
            if (!send(Head("200 OK\r\n" + html))) return;
            const std::string page = "<html><head><title>Drip</title></head><body>" + LinkTo(kHostileFirstLink);
            for (size_t i = 0; !stopping_; i += 2) {
                if (!send(page.substr(i % page.size(), 1))) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                if (!send(page.substr((i + 1) % page.size(), 1))) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            break;
        }
        case THostileAnswer::EndlessRobots: {
            if (!send(Head("200 OK\r\nContent-Type: text/plain\r\nConnection: close") +
                      "User-agent: *\r\nDisallow: /private/\r\n"))
                return;
            std::string lines;
            for (int n = 0; lines.size() < 65536; ++n) lines += "Disallow: /dir-" + std::to_string(n) + "/\r\n";
            while (send(lines)) {
            }
            break;
        }
        case THostileAnswer::ClosedMidBody: {
            std::string part = "<html><head><title>Cut</title></head><body>" + LinkTo(kHostileFirstLink);
            send(Head("200 OK\r\n" + html + "\r\nContent-Length: 100000") + part);
            break;
        }
        case THostileAnswer::BrokenChunk: {
            std::string chunk = "<html><head><title>Chunk</title></head><body>" + LinkTo(kHostileFirstLink);
            char size[16];
            std::snprintf(size, sizeof size, "%zx", chunk.size());
            send(Head("200 OK\r\n" + html + "\r\nTransfer-Encoding: chunked") + size + "\r\n" + chunk +
                 "\r\nzz-no-size\r\n<a href=\"/late.htm\">x</a>\r\n");
            break;
        }
        case THostileAnswer::Huge: {
            if (!send(Head("200 OK\r\n" + html + "\r\nContent-Length: " + std::to_string(kHostileHugeBytes)))) return;
            std::string first = "<html><head><title>Huge</title></head><body>" + LinkTo(kHostileFirstLink);
            std::string late = LinkTo(kHostileLateLink);
            int64_t sent = 0;
            auto put = [&](const std::string& s, int64_t limit) {
                const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(s.size()), limit - sent));
                if (n == 0 || !Send(fd, s.data(), n)) return false;
                sent += static_cast<int64_t>(n);
                return true;
            };
            if (!put(first, kHostileHugeBytes)) return;
            const int64_t lateAt = int64_t{40} << 20;
            while (sent < lateAt)
                if (!put(Filler(), lateAt)) return;
            if (!put(late, kHostileHugeBytes)) return;
            while (sent < kHostileHugeBytes)
                if (!put(Filler(), kHostileHugeBytes)) return;
            break;
        }
        case THostileAnswer::NulEarly: {
            std::string page = "<html><head><title>Nul</title></head><body>";
            page += '\0';
            page += "<p>after the nul</p>" + LinkTo(kHostileAfterNulLink) + "<a name=\"afternul\"></a></body></html>";
            send(Head("200 OK\r\n" + html + "\r\nContent-Length: " + std::to_string(page.size())) + page);
            break;
        }
        case THostileAnswer::Stall:
            for (;;) {
                if (stopping_) return;
                pollfd p{fd, POLLIN, 0};
                int r = ::poll(&p, 1, kPollMs);
                if (r < 0) return;
                if (r > 0) {
                    char b[512];
                    if (::recv(fd, b, sizeof b, 0) <= 0) return;   // the client has gone
                }
            }
    }
}

}  // namespace testsupport
