// An HTTP server on 127.0.0.1 that answers as a hostile or broken site would: a body without
// end, a body dripped at 2 bytes a second, an endless robots.txt, a connection closed
// mid-body, a broken chunk, a 200 MB page, NUL bytes early in a page, and no answer at all.
// Each connection has a thread of its own; every answer ends when the client goes away or
// the server stops (when it goes out of scope), so nothing it sends outlives its test.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class THostileAnswer {
    Page,           // 200 with the routed body and its Content-Length
    Endless,        // 200, no length, a page that never ends (sent as fast as it is read)
    Drip,           // 200, no length, 2 bytes a second
    EndlessRobots,  // 200 text/plain: "User-agent: *", then "Disallow:" lines without end
    ClosedMidBody,  // Content-Length 100000, about 200 bytes sent, then the connection closed
    BrokenChunk,    // chunked: one good chunk, then a size line that is no number
    Huge,           // Content-Length 200 MB, sent fast from a small buffer
    NulEarly,       // a page with a NUL byte after its title, links and anchors after it
    Stall,          // reads the request and never answers
};

// Links the generated pages hold: one near the start and one beyond 32 MB (Huge), one after
// the NUL (NulEarly), one in the part sent (ClosedMidBody, BrokenChunk, Endless).
inline constexpr const char* kHostileFirstLink = "/first.htm";
inline constexpr const char* kHostileLateLink = "/late.htm";
inline constexpr const char* kHostileAfterNulLink = "/after-nul.htm";
inline constexpr int64_t kHostileHugeBytes = int64_t{200} << 20;

class TestHostileServer {
public:
    TestHostileServer();
    ~TestHostileServer();
    TestHostileServer(const TestHostileServer&) = delete;
    TestHostileServer& operator=(const TestHostileServer&) = delete;

    // What a path (without query) answers; unrouted paths answer 404.
    void Route(const std::string& path, THostileAnswer answer, std::string body = "");
    std::string Url(const std::string& path = "/") const;
    int Port() const { return port_; }
    // Requests seen so far (request lines).
    std::vector<std::string> Requests() const;
    // True once a request for path has been read (waits at most waitMs).
    bool WaitForRequest(const std::string& path, int waitMs) const;
    void Stop();

private:
    struct Route_ {
        THostileAnswer answer;
        std::string body;
    };
    void Loop();
    void Serve(int fd);
    bool Send(int fd, const char* data, size_t size) const;

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread loop_;
    mutable std::mutex mu_;
    std::map<std::string, Route_> routes_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
};

}  // namespace testsupport
