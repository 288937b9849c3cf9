// A tiny HTTP server on 127.0.0.1 that answers every request with the same bytes, exactly as
// given, for the answers a well-behaved server library will not send (odd status lines, header
// names in odd case, headers with empty values). It closes each connection after answering.
#pragma once
#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

class CannedHttpServer {
public:
    explicit CannedHttpServer(std::string response);
    ~CannedHttpServer();
    CannedHttpServer(const CannedHttpServer&) = delete;
    CannedHttpServer& operator=(const CannedHttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:port" + pathAndQuery.
    std::string Url(const std::string& pathAndQuery = "/") const;
    int RequestCount() const { return requests_.load(); }

private:
    void Serve();

    std::string response_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace testsupport
