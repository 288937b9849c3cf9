// An in-process HTTP or HTTPS server on 127.0.0.1 on a free port, scripted per path, that
// records what it was sent. It stops (and releases held requests) when it goes out of scope.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/testcerts.h"

namespace httplib {
class Server;
}

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The status line always carries the standard reason phrase of the status.
struct ScriptedResponse {
    int status = 200;
    HeaderList headers;              // sent as given, after the server's own
    std::string body;
    std::string contentType = "text/html";
    std::string location;            // set: a redirect there (302 unless status is a 3xx)
    int delayMs = 0;                 // wait before answering
    size_t chunkSize = 0;            // > 0: chunked transfer encoding in pieces of this size
    int chunkDelayMs = 0;            // pause before each piece of a chunked body
    bool hold = false;               // wait before answering until ReleaseHeld() or Stop()
};

struct RecordedRequest {
    std::string method;
    std::string path;                // without the query
    std::string target;              // path with "?" and the query as sent
    HeaderList headers;
    std::string body;                // raw body (empty for a multipart body: see formParts)
    HeaderList formParts;            // name and content of each part of a multipart body
    std::string remoteAddr;
    int remotePort = 0;              // with remoteAddr: the connection the request came on

    // First header of that name (ASCII case-insensitive), "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class TestHttpServer {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    explicit TestHttpServer(TlsCert tls = TlsCert::None);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // The answer for a path (exact, without the query); unrouted paths get 404 "Not Found".
    void Route(const std::string& path, ScriptedResponse response);
    void Route(const std::string& path, Handler handler);

    int Port() const { return port_; }
    // "http://127.0.0.1:port" (or https), without a trailing "/".
    std::string Origin() const;
    // Origin() + pathAndQuery.
    std::string Url(const std::string& pathAndQuery = "/") const;

    int RequestCount() const;
    int RequestCount(const std::string& path) const;
    std::vector<RecordedRequest> Requests() const;
    RecordedRequest LastRequest() const;       // empty when none came
    // Distinct client connections (address and port) that the requests so far came on.
    int ConnectionCount() const;
    int MaxConcurrent() const;                 // most requests in their handlers at once
    int Running() const;                       // requests in their handlers now

    // Lets every held request answer, now and from now on.
    void ReleaseHeld();
    // Waits (at most timeoutMs) until `count` requests are in their handlers; true when so.
    bool WaitForRunning(int count, int timeoutMs) const;
    void Stop();

private:
    void Serve(const RecordedRequest& req, ScriptedResponse& out);
    bool PauseFor(int ms);   // false when the server stops meanwhile

    bool tls_ = false;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::map<std::string, Handler> routes_;
    std::vector<RecordedRequest> requests_;
    int running_ = 0;
    int maxRunning_ = 0;
    bool released_ = false;
    bool stopping_ = false;
};

}  // namespace testsupport
