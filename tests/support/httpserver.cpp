#include "tests/support/httpserver.h"

#include <httplib.h>

#include <chrono>
#include <set>
#include <stdexcept>

#include "platform/httpclient.h"
#include "platform/strings.h"

namespace testsupport {

namespace {

// No test waits longer than this for anything of the server.
constexpr int kMaxWaitMs = 30000;

// The network layer's one-time set-up, before any test starts a thread.
[[maybe_unused]] const bool kNetworkReady = (plat::NetworkGlobalInit(), true);

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& h : headers)
        if (plat::SameText(h.first, name)) return h.second;
    return "";
}

bool RecordedRequest::HasHeader(const std::string& name) const {
    for (const auto& h : headers)
        if (plat::SameText(h.first, name)) return true;
    return false;
}

TestHttpServer::TestHttpServer(TlsCert tls) : tls_(tls != TlsCert::None) {
    if (tls_) {
        CertPair pair = CertFor(tls);
        server_ = std::make_unique<httplib::SSLServer>(pair.cert.c_str(), pair.key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error("test server: bad certificate");
    // A kept-alive connection holds a server thread while it waits: room for a scan's share.
    server_->new_task_queue = [] { return new httplib::ThreadPool(48); };
    server_->set_keep_alive_max_count(100000);
    // Headers and body go out in separate writes: without this a kept connection waits for
    // the client's delayed acknowledgement before every body.
    server_->set_tcp_nodelay(true);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);

    auto handler = [this](const httplib::Request& hreq, httplib::Response& hres) {
        RecordedRequest req;
        req.method = hreq.method;
        req.path = hreq.path;
        req.target = hreq.target;
        for (const auto& h : hreq.headers) req.headers.emplace_back(h.first, h.second);
        req.body = hreq.body;
        for (const auto& f : hreq.files) req.formParts.emplace_back(f.second.name, f.second.content);
        req.remoteAddr = hreq.remote_addr;
        req.remotePort = hreq.remote_port;

        ScriptedResponse r;
        Serve(req, r);

        hres.status = r.status;
        if (!r.location.empty()) {
            if (r.status < 300 || r.status > 399) hres.status = 302;
            hres.set_header("Location", r.location);
        }
        for (const auto& h : r.headers) hres.set_header(h.first, h.second);
        if (r.chunkSize > 0) {
            auto body = std::make_shared<std::string>(r.body);
            size_t piece = r.chunkSize;
            int pause = r.chunkDelayMs;
            hres.set_chunked_content_provider(
                r.contentType, [this, body, piece, pause](size_t offset, httplib::DataSink& sink) {
                    if (offset >= body->size()) {
                        sink.done();
                        return true;
                    }
                    if (pause > 0 && !PauseFor(pause)) return false;
                    size_t n = std::min(piece, body->size() - offset);
                    return sink.write(body->data() + offset, n);
                });
        } else if (!r.body.empty() || hreq.method != "HEAD") {
            hres.set_content(r.body, r.contentType);
        }
    };
    const std::string any = ".*";
    server_->Get(any, handler);
    server_->Post(any, handler);
    server_->Put(any, handler);
    server_->Delete(any, handler);
    server_->Options(any, handler);
    server_->Patch(any, handler);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMaxWaitMs);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("test server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestHttpServer::~TestHttpServer() { Stop(); }

// The flag is set and announced first so that held, delayed and pausing handlers return early;
// otherwise the join would wait for them. The lock is released before the join because those
// handlers need mu_ to finish. A repeated call finds no joinable thread, so the destructor may
// follow an explicit Stop.
void TestHttpServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

void TestHttpServer::Route(const std::string& path, ScriptedResponse response) {
    // The fixed answer becomes a handler, so both overloads share one table. Routing a path again
    // replaces its earlier answer.
    Route(path, Handler([response](const RecordedRequest&) { return response; }));
}

void TestHttpServer::Route(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    routes_[path] = std::move(handler);
}

std::string TestHttpServer::Origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string TestHttpServer::Url(const std::string& pathAndQuery) const { return Origin() + pathAndQuery; }

// Waits on cv_ rather than sleeping, so Stop cuts the pause short; wake-ups meant for other
// waiters fail the predicate and the wait goes on.
bool TestHttpServer::PauseFor(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
}

// Logs and counts the request before its handler runs, so a test can already see a request that is
// being held. The running count covers the handler, the delay and the hold, but not the sending of
// the body.
void TestHttpServer::Serve(const RecordedRequest& req, ScriptedResponse& out) {
    Handler h;
    {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(req);
        ++running_;
        if (running_ > maxRunning_) maxRunning_ = running_;
        auto it = routes_.find(req.path);
        // The handler is copied so that it can run without mu_: it may call this server's own
        // methods, and other requests proceed meanwhile.
        if (it != routes_.end()) h = it->second;
    }
    cv_.notify_all();
    if (h) {
        out = h(req);
    } else {
        out.status = 404;
        out.body = "<html><body>Not Found</body></html>";
    }
    if (out.delayMs > 0) PauseFor(out.delayMs);
    if (out.hold) {
        std::unique_lock<std::mutex> lock(mu_);
        // A hold nobody releases ends after kMaxWaitMs, and the answer is then sent anyway.
        cv_.wait_for(lock, std::chrono::milliseconds(kMaxWaitMs), [this] { return released_ || stopping_; });
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        --running_;
    }
    cv_.notify_all();
}

int TestHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return static_cast<int>(requests_.size());
}

int TestHttpServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const auto& r : requests_)
        if (r.path == path) ++n;
    return n;
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

RecordedRequest TestHttpServer::LastRequest() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_.empty() ? RecordedRequest() : requests_.back();
}

int TestHttpServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::set<std::pair<std::string, int>> seen;
    for (const auto& q : requests_) seen.emplace(q.remoteAddr, q.remotePort);
    return static_cast<int>(seen.size());
}

int TestHttpServer::MaxConcurrent() const {
    std::lock_guard<std::mutex> lock(mu_);
    return maxRunning_;
}

int TestHttpServer::Running() const {
    std::lock_guard<std::mutex> lock(mu_);
    return running_;
}

void TestHttpServer::ReleaseHeld() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        released_ = true;
    }
    cv_.notify_all();
}

bool TestHttpServer::WaitForRunning(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mu_);
    // Returns at once when enough requests are already running; on a timeout the result is the
    // condition's value at that moment.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return running_ >= count; });
}

}  // namespace testsupport
