// A tiny HTTP proxy on 127.0.0.1 for the tests: forwards absolute-URI requests and tunnels
// CONNECT, but only to 127.0.0.1 or localhost (anything else gets 403). It can demand proxy
// credentials (Basic) and records what it was asked.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class TestProxy {
public:
    // requiredAuth "user:password": requests without those Basic credentials get 407.
    explicit TestProxy(std::string requiredAuth = "");
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:port", the form the clients take.
    std::string Address() const;
    // Request lines seen ("GET http://127.0.0.1:1/x HTTP/1.1", "CONNECT 127.0.0.1:2 HTTP/1.1").
    std::vector<std::string> RequestLines() const;
    int RequestCount() const;
    // Proxy-Authorization values seen, one per request ("" when absent).
    std::vector<std::string> ProxyAuthorizations() const;
    void Stop();

private:
    void AcceptLoop();
    void Handle(int client);

    std::string requiredAuth_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    mutable std::mutex mu_;
    std::vector<std::thread> workers_;
    std::vector<std::string> lines_;
    std::vector<std::string> auths_;
};

}  // namespace testsupport
