// HTTP and HTTPS client of the crawl engine and the orphan analysis, on libcurl: one easy
// handle per client object, used from one thread at a time. Requests speak HTTP/1.1, ask for
// no compressed encoding, and follow redirects here (http and https only, at most 10 hops),
// reporting each hop through OnStatus (code 110) before the body. Only the final response
// reaches OnHeader, OnStartTransfer, OnTransfer and OnEndTransfer. A 4xx or 5xx answer is a
// completed request; a failure throws EickHTTPError with the text "[code] Error " + message.
// Events of the final response come in this order: OnHeader for each header, OnStartTransfer,
// OnTransfer for each piece, OnEndTransfer. An exception thrown by a handler ends the request
// and comes out of SetAction.
//
// Programs call NetworkGlobalInit() once at start, before any thread is started.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"

namespace plat {

// curl_global_init, once per process (later calls do nothing).
void NetworkGlobalInit();

// A failure of the HTTP (or FTP) layer: what() is "[code] Error " + message.
class EickHTTPError : public std::runtime_error {
public:
    EickHTTPError(int code, const std::string& message);
    int Code() const { return code_; }

private:
    int code_;
};

// Idle connections the scan's shared cache keeps besides those in use: at least one per job
// a scan may run, so a job that ends leaves its connection for the next.
inline constexpr long kSharedIdleConnections = 16;

// One cookie store per scan, shared with its lock by every client of that scan (the login
// form fetch, the controller and each job). It also holds the scan's connection cache, so a
// job's request goes out on a connection that an earlier job left open.
class TCookieStore {
public:
    TCookieStore();
    ~TCookieStore();
    TCookieStore(const TCookieStore&) = delete;
    TCookieStore& operator=(const TCookieStore&) = delete;
    void* Share() const { return share_; }   // the CURLSH handle
    // Whether a client whose TLS set-up (security flags, trust anchors) is `setup` may use the
    // shared connections: the first set-up seen owns the cache; a client with another one
    // neither takes nor leaves connections there, since a kept connection skips the checks.
    bool SharesConnections(const std::string& setup);

private:
    static void Lock(void*, int data, int, void* self);
    static void Unlock(void*, int data, void* self);
    void* share_ = nullptr;
    std::mutex locks_[8];
    std::mutex setupLock_;
    bool haveSetup_ = false;
    std::string setup_;
};
using TCookieStorePtr = std::shared_ptr<TCookieStore>;

enum TickHTTPSAction {
    ickhttpsIdle,
    ickhttpsGet,
    ickhttpsHead,
    ickhttpsPost,
    ickhttpsResetHeaders,
};
// The names the plain-HTTP component uses for the same actions.
constexpr TickHTTPSAction ickhttpIdle = ickhttpsIdle;
constexpr TickHTTPSAction ickhttpGet = ickhttpsGet;
constexpr TickHTTPSAction ickhttpHead = ickhttpsHead;
constexpr TickHTTPSAction ickhttpPost = ickhttpsPost;
constexpr TickHTTPSAction ickhttpResetHeaders = ickhttpsResetHeaders;

// Bits of SecurityFlags (the "SecurityFlagsOpt" setting).
enum TickSecurityFlag : int {
    secIgnoreCertCN = 1,          // certificate host name not checked
    secIgnoreCertDate = 2,        // expired or not yet valid certificate accepted
    secAllowHttpsToHttp = 4,      // follow redirects from https to http
    secAllowHttpToHttps = 8,      // follow redirects from http to https
    secIgnoreUnknownCA = 16,      // certificate of an unknown or self-signing issuer accepted
    secIgnoreRevocation = 32,     // accepted; no revocation list is consulted anyway
};

constexpr int kHttpMaxRedirects = 10;
// Status code of OnStatus for a redirect; its text is "Redirecting to " + the absolute target.
constexpr int kHttpStatusRedirect = 110;

// Percent-encodes blanks, control bytes, bytes >= 0x80, the bytes " < > \ ^ ` { | } and a "%"
// that does not start a %XX escape; an existing %XX stays as it is. The fragment is dropped.
std::string EncodeRequestUrl(std::string_view url);

class TickHTTPS {
public:
    TickHTTPS();
    ~TickHTTPS();
    TickHTTPS(const TickHTTPS&) = delete;
    TickHTTPS& operator=(const TickHTTPS&) = delete;

    // Get, Head and Post perform the request and return when it is complete (throwing
    // EickHTTPError on failure, also for a body cut off by a closed connection or a broken
    // chunk). Idle from another thread makes a running request return at once (it throws
    // "[42] Error ..."); Idle while nothing runs does nothing.
    // ResetHeaders resets the request values: content type, form variables.
    void SetAction(TickHTTPSAction action);
    TickHTTPSAction Action() const { return running_.load() ? current_.load() : ickhttpsIdle; }

    // Sets the URL and its parts; "" clears both. Throws EickHTTPError for a URL that cannot be
    // parsed or whose scheme is not http or https; the old URL then stays.
    void SetURL(const std::string& url);
    const std::string& URL() const { return url_; }
    const std::string& URLScheme() const { return parts_.Scheme; }
    const std::string& URLServer() const { return parts_.Server; }
    int URLPort() const { return parts_.Port; }
    const std::string& URLPath() const { return parts_.Path; }   // with the query

    // Request values.
    // User and Password go only to AuthSite ("scheme://host[:port]", the scan's site root, as
    // "http://h:8080"), only after the server asks, and never across a redirect to another
    // site. With AuthSite empty they are sent nowhere: callers name the site they belong to.
    std::string User, Password;
    std::string AuthSite;
    std::string UserAgent;
    // Seconds for the whole request (redirects included), which also bounds connecting and
    // silences; 0 = no limit. Running out fails with "[28] Error Timed out after N seconds".
    int Timeout = 60;
    // Most bytes of a final response's body that are read (0: no limit). At the cap the
    // transfer ends there and the request still succeeds, with Truncated() set.
    int64_t MaxBodyBytes = 0;
    std::string LocalFile;             // non-empty: the body goes to this file instead of OnTransfer;
                                       // a failed transfer removes the file it began
    std::string ProxyServer;           // "host:port"; empty = direct, whatever the environment says
    std::string ProxyUser, ProxyPassword;
    int SecurityFlags = 0;             // TickSecurityFlag bits
    // Encoding of a POST's form variables: "multipart/form-data" (libcurl's boundary),
    // "text/plain" (name=value CR LF), anything else urlencoded under that content type.
    std::string ContentType = "application/x-www-form-urlencoded";
    std::string CAFile;                // PEM trust anchors in place of the system's (tests)
    TCookieStorePtr CookieStore;       // shared store; without one the client keeps its own cookies
    // An outside stop flag (for instance a job's): when set, a request in progress returns as
    // with Idle, and none starts.
    const std::atomic<bool>* CancelFlag = nullptr;
    // Called on the requesting thread about every 10 ms while a request runs (a client on the
    // user-interface thread lets the window process its events there).
    std::function<void()> OnWait;

    // Form variables of a POST, counted from 1.
    int FormVarCount() const { return static_cast<int>(formVars_.size()); }
    void SetFormVarCount(int n);
    std::string FormVarNames(int i) const;
    std::string FormVarValues(int i) const;
    void SetFormVarName(int i, const std::string& name);
    void SetFormVarValue(int i, const std::string& value);

    // The last final response: "HTTP/1.1 404 Not Found", its code and "HTTP/1.1".
    const std::string& StatusLine() const { return statusLine_; }
    int StatusCode() const { return statusCode_; }
    // The last request's body reached MaxBodyBytes and the rest was not read.
    bool Truncated() const { return truncated_; }
    std::string HTTPVersion() const;

    // Events, fired on the calling thread inside SetAction.
    std::function<void()> OnStartTransfer;
    std::function<void(int64_t total, std::string_view piece)> OnTransfer;   // raw bytes
    std::function<void()> OnEndTransfer;
    std::function<void(const std::string& field, const std::string& value)> OnHeader;
    std::function<void(int code, const std::string& text)> OnStatus;

private:
    struct Hop;
    void Perform(TickHTTPSAction action);
    void PerformHop(Hop& hop);
    void Commit(Hop& hop);
    static size_t HeaderCb(char* data, size_t size, size_t n, void* self);
    static size_t WriteCb(char* data, size_t size, size_t n, void* self);
    static int ProgressCb(void* self, int64_t, int64_t, int64_t, int64_t);
    bool Cancelled() const;

    void* curl_ = nullptr;        // made on first use (Handle)
    std::atomic<void*> multi_{nullptr};   // drives curl_, so a stop can wake its wait at once
    void* Handle();
    int RunTransfer(void* easy);
    std::string TimedOutText() const;
    std::string url_;
    TUrlParts parts_;
    std::vector<std::pair<std::string, std::string>> formVars_;
    std::string statusLine_;
    int statusCode_ = 0;
    bool truncated_ = false;
    std::chrono::steady_clock::time_point deadline_;   // of the request running (Timeout > 0)

    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
    std::atomic<TickHTTPSAction> current_{ickhttpsIdle};
    bool cookiesOn_ = false;     // the handle's cookie engine is on
    std::string defaultCaInfo_;  // libcurl's built-in CA bundle
    std::string postBody_;       // kept for the handle while a POST runs
    char errbuf_[256];           // CURL_ERROR_SIZE
    std::string lastTlsSetup_;   // security flags and CA file of the last connection
    Hop* hop_ = nullptr;
};

// The plain-HTTP component is the same client.
using TickHTTP = TickHTTPS;

}  // namespace plat
