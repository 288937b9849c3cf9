// A bare HTTP server on 127.0.0.1 that answers every request with the exact bytes a test
// scripts (any status line, reason phrase or header form) and then closes the connection.
// It records the request heads it was sent and stops when it goes out of scope.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TestRawHttpServer {
public:
    // Gets the request head (request line and headers, without the blank line) and returns
    // the bytes to send back.
    using Responder = std::function<std::string(const std::string& head)>;

    explicit TestRawHttpServer(Responder responder);
    // The same bytes for every request.
    explicit TestRawHttpServer(std::string response);
    ~TestRawHttpServer();
    TestRawHttpServer(const TestRawHttpServer&) = delete;
    TestRawHttpServer& operator=(const TestRawHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& pathAndQuery = "/") const;
    std::vector<std::string> Heads() const;
    void Stop();

private:
    void Loop();
    void Serve(int client);

    Responder responder_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mu_;
    std::vector<std::string> heads_;
};

}  // namespace testsupport
