/*
 * Runs HTTP and HTTPS requests on libcurl and reports each through events, to memory or to a file.
 * SetAction starts Perform, which loops over hops: PerformHop sets up the easy handle, RunTransfer
 * drives it, and libcurl calls back into HeaderCb and WriteCb, which fill the Hop that hop_ points
 * to. Redirects are decided in HeaderCb but taken by Perform, so scheme rules, credentials and the
 * time limit are applied anew for each hop. Commit publishes the final response once, before its
 * first body byte. Exceptions raised in WriteCb or OnWait are parked in the Hop and rethrown after
 * libcurl has returned.
 */
#include "platform/httpclient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

#include "platform/curlsetup.h"
#include "platform/strings.h"

namespace plat {

void NetworkGlobalInit() {
    static std::once_flag once;
    // Clients and cookie stores may be constructed on several threads at once; call_once makes the
    // later ones wait until libcurl's global set-up is complete.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// Messages can carry URLs or libcurl text with line breaks; these become blanks so that an error
// stays on one line.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return Trim(s);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char u) {
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 15];
}

// application/x-www-form-urlencoded form of one name or value.
std::string FormEncode(std::string_view s) {
    std::string out;
    for (char c : s) {
        // A plain char may be negative; without the cast, bytes from 0x80 up would give a wrong
        // index into the hex digits. Byte 0xE9 becomes "%E9".
        auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_')
            out += c;
        else if (c == ' ')
            out += '+';
        else
            AppendEscaped(out, u);
    }
    return out;
}

// The media type without parameters, trimmed and lower-cased.
std::string MediaType(const std::string& contentType) {
    std::string t = contentType;
    size_t semi = t.find(';');
    if (semi != std::string::npos) t.resize(semi);
    return LowerCase(Trim(t));
}

bool SameSite(const TUrlParts& a, const TUrlParts& b) {
    return a.Scheme == b.Scheme && SameText(a.Server, b.Server) && a.Port == b.Port;
}

// OpenSSL ex-data slot of an SSL_CTX that carries the client's security flags.
int FlagsIndex() {
    // OpenSSL hands out a new slot number on each call, so one is taken for the whole process; the
    // static's initialisation is thread-safe.
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Accepts exactly the certificate errors that the security flags relax.
int VerifyCallback(int ok, X509_STORE_CTX* store) {
    // OpenSSL calls this for each step of the chain check; a step that already passed is left
    // alone.
    if (ok) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl) return 0;
    auto flags = static_cast<int>(reinterpret_cast<intptr_t>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), FlagsIndex())));
    bool accept = false;
    switch (X509_STORE_CTX_get_error(store)) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            accept = flags & secIgnoreCertDate;
            break;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            accept = flags & secIgnoreUnknownCA;
            break;
        // An error outside the two groups above, a revoked certificate for instance, ends the
        // handshake whatever the flags are. A host name mismatch is handled apart, through
        // CURLOPT_SSL_VERIFYHOST.
        default:
            break;
    }
    if (!accept) return 0;
    // The error stays recorded in the store context even after it is accepted; without this reset
    // the verify result read after the handshake would still report a failure.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

CURLcode SslCtxCallback(CURL*, void* sslctx, void* flags) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    // flags is not an address but the number itself, packed into the pointer by PerformHop and
    // unpacked in VerifyCallback, so there is no lifetime to manage.
    SSL_CTX_set_ex_data(ctx, FlagsIndex(), flags);
    // Only the callback is replaced; the verify mode that libcurl chose is passed back unchanged.
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), VerifyCallback);
    return CURLE_OK;
}

// Resolves a Location value against the URL of the response that carried it.
bool ResolveLocation(const std::string& base, const std::string& location, std::string& out) {
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
              curl_url_set(u, CURLUPART_URL, EncodeRequestUrl(location).c_str(), 0) == CURLUE_OK;
    char* s = nullptr;
    if (ok && curl_url_get(u, CURLUPART_URL, &s, 0) == CURLUE_OK && s) {
        out = s;
        curl_free(s);
    } else {
        ok = false;
    }
    curl_url_cleanup(u);
    return ok;
}

}  // namespace

std::string EncodeRequestUrl(std::string_view url) {
    // The fragment is for the client alone and is not sent to a server.
    size_t hash = url.find('#');
    if (hash != std::string_view::npos) url = url.substr(0, hash);
    std::string out;
    out.reserve(url.size());
    for (size_t i = 0; i < url.size(); ++i) {
        char c = url[i];
        auto u = static_cast<unsigned char>(c);
        if (c == '%') {
            // A valid escape is kept and a stray percent sign is escaped: "%41" stays, "%zz"
            // becomes "%25zz". Encoding a URL a second time therefore changes nothing.
            if (i + 2 < url.size() && IsHex(url[i + 1]) && IsHex(url[i + 2]))
                out += c;
            else
                AppendEscaped(out, u);
            continue;
        }
        // Control characters, the blank, DEL and every non-ASCII byte; a UTF-8 letter becomes one
        // escape per byte.
        if (u <= 32 || u >= 127) {
            AppendEscaped(out, u);
            continue;
        }
        switch (c) {
            case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
                AppendEscaped(out, u);
                break;
            default:
                out += c;
        }
    }
    return out;
}

EickHTTPError::EickHTTPError(int code, const std::string& message)
    : std::runtime_error("[" + std::to_string(code) + "] Error " + OneLine(message)), code_(code) {}

// ---- cookie store ----

TCookieStore::TCookieStore() {
    NetworkGlobalInit();
    CURLSH* sh = curl_share_init();
    if (!sh) throw EickHTTPError(CURLE_OUT_OF_MEMORY, "Cannot create the cookie store");
    curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, reinterpret_cast<curl_lock_function>(&TCookieStore::Lock));
    curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, reinterpret_cast<curl_unlock_function>(&TCookieStore::Unlock));
    curl_share_setopt(sh, CURLSHOPT_USERDATA, this);
    // Clients given this store share both its cookies and its pool of open connections; the lock
    // callbacks are set before them because clients may run on different threads.
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    share_ = sh;
}

// The first caller's TLS set-up becomes the store's own. A client with another set-up gets false
// and must keep out of the shared pool, or it would use connections checked under different rules.
bool TCookieStore::SharesConnections(const std::string& setup) {
    std::lock_guard<std::mutex> lock(setupLock_);
    if (!haveSetup_) {
        haveSetup_ = true;
        setup_ = setup;
    }
    return setup_ == setup;
}

// libcurl does not free a share that easy handles are still attached to, so the clients using this
// store have to be gone first.
TCookieStore::~TCookieStore() { curl_share_cleanup(static_cast<CURLSH*>(share_)); }

void TCookieStore::Lock(void*, int data, int, void* self) {
    // One mutex per kind of shared data, so cookie access does not hold up the connection pool;
    // the remainder keeps the index in range. The access mode is ignored, so readers exclude each
    // other too.
    static_cast<TCookieStore*>(self)->locks_[static_cast<unsigned>(data) % 8].lock();
}

void TCookieStore::Unlock(void*, int data, void* self) {
    static_cast<TCookieStore*>(self)->locks_[static_cast<unsigned>(data) % 8].unlock();
}

// ---- client ----

struct TickHTTPS::Hop {
    std::string url;              // encoded, absolute
    TUrlParts parts;
    TickHTTPSAction method = ickhttpsGet;
    int redirects = 0;

    // The response being read.
    std::string statusLine;
    int code = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string location;
    bool follow = false;          // a redirect that is followed: its body is dropped
    bool tooMany = false;
    std::string target;
    bool committed = false;       // the final response has been handed to the events
    int64_t total = 0;
    bool truncated = false;       // the body reached the cap: the transfer was ended there
    FILE* file = nullptr;
    // Set only once this request has created LocalFile, so a failure before that leaves a file
    // already at the path alone.
    bool fileMade = false;
    // An exception must not unwind through libcurl's C frames; callbacks store it here and
    // PerformHop rethrows it.
    std::exception_ptr error;

    // Clears what belongs to one response. The redirect count, the byte total and the file belong
    // to the whole request and stay.
    void NewResponse() {
        statusLine.clear();
        code = 0;
        headers.clear();
        location.clear();
        follow = tooMany = false;
        target.clear();
    }
};

TickHTTPS::TickHTTPS() { NetworkGlobalInit(); }

// The libcurl handle is made by the first request: a fetch job holds three clients and most
// jobs use one of them.
void* TickHTTPS::Handle() {
    if (curl_) return curl_;
    curl_ = curl_easy_init();
    if (!curl_) throw EickHTTPError(CURLE_OUT_OF_MEMORY, "Cannot create the HTTP client");
    // libcurl's built-in CA path is remembered because the handle is reused: after a request with
    // its own CAFile, PerformHop must be able to put the default back.
    char* ca = nullptr;
    if (curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_CAINFO, &ca) == CURLE_OK && ca) defaultCaInfo_ = ca;
    return curl_;
}

TickHTTPS::~TickHTTPS() {
    curl_multi_cleanup(static_cast<CURLM*>(multi_.load()));
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

void TickHTTPS::SetURL(const std::string& url) {
    if (url.empty()) {
        url_.clear();
        parts_ = TUrlParts();
        return;
    }
    // Parsed into a local first, so a URL that is refused leaves the previous one in force.
    TUrlParts p;
    if (!ParseUrl(url, p)) throw EickHTTPError(CURLE_URL_MALFORMAT, "Invalid URL: " + url);
    if (p.Scheme != "http" && p.Scheme != "https")
        throw EickHTTPError(CURLE_UNSUPPORTED_PROTOCOL, "Unsupported protocol: " + p.Scheme);
    url_ = url;
    parts_ = std::move(p);
}

void TickHTTPS::SetFormVarCount(int n) { formVars_.resize(static_cast<size_t>(n < 0 ? 0 : n)); }

std::string TickHTTPS::FormVarNames(int i) const {
    return i >= 1 && i <= FormVarCount() ? formVars_[static_cast<size_t>(i - 1)].first : std::string();
}

std::string TickHTTPS::FormVarValues(int i) const {
    return i >= 1 && i <= FormVarCount() ? formVars_[static_cast<size_t>(i - 1)].second : std::string();
}

void TickHTTPS::SetFormVarName(int i, const std::string& name) {
    if (i < 1) return;
    // Indexes count from 1 and the list grows to fit. Setting only variable 3 to "a" and "b" also
    // creates two empty ones, which a URL-encoded POST sends as "=&=&a=b".
    if (i > FormVarCount()) SetFormVarCount(i);
    formVars_[static_cast<size_t>(i - 1)].first = name;
}

void TickHTTPS::SetFormVarValue(int i, const std::string& value) {
    if (i < 1) return;
    if (i > FormVarCount()) SetFormVarCount(i);
    formVars_[static_cast<size_t>(i - 1)].second = value;
}

std::string TickHTTPS::HTTPVersion() const {
    size_t sp = statusLine_.find(' ');
    // "HTTP/1.1 200 OK" gives "HTTP/1.1"; without a blank the whole line is returned.
    return statusLine_.substr(0, sp);
}

bool TickHTTPS::Cancelled() const { return abort_.load() || (CancelFlag && CancelFlag->load()); }

void TickHTTPS::SetAction(TickHTTPSAction action) {
    switch (action) {
        case ickhttpsIdle:
            // From another thread while a request runs: the transfer loop sees the flag as soon
            // as its wait is woken.
            abort_.store(running_.load());
            if (abort_.load())
                if (void* m = multi_.load()) curl_multi_wakeup(static_cast<CURLM*>(m));
            return;
        case ickhttpsResetHeaders:
            // Ignored during a request, since PerformHop reads the form variables again for a
            // redirected POST.
            if (running_.load()) return;
            ContentType = "application/x-www-form-urlencoded";
            formVars_.clear();
            return;
        case ickhttpsGet:
        case ickhttpsHead:
        case ickhttpsPost:
            // This also catches an event handler that starts a second request on the client that
            // is calling it.
            if (running_.load()) throw EickHTTPError(CURLE_AGAIN, "A request is already in progress");
            Perform(action);
            return;
    }
}

void TickHTTPS::Perform(TickHTTPSAction action) {
    if (url_.empty()) throw EickHTTPError(CURLE_URL_MALFORMAT, "No URL");
    statusLine_.clear();
    statusCode_ = 0;
    truncated_ = false;
    if (CancelFlag && CancelFlag->load()) throw EickHTTPError(CURLE_ABORTED_BY_CALLBACK, "Request interrupted");
    // One deadline covers all hops: with Timeout 60, a first hop of 45 seconds leaves 15 for the
    // redirect's target.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(Timeout > 0 ? Timeout : 0);

    // Cleared before running_ is set: a stop from another thread that sees the request running
    // must not be wiped out here.
    abort_.store(false);
    current_ = action;
    running_.store(true);
    Hop hop;
    hop.url = EncodeRequestUrl(url_);
    hop.parts = parts_;
    hop.method = action;
    // The callbacks reach this local object through hop_, so both ways out of this method set it
    // back to null.
    hop_ = &hop;

    auto closeFile = [&](bool keep) {
        if (hop.file) {
            std::fclose(hop.file);
            hop.file = nullptr;
        }
        if (!keep && hop.fileMade) std::remove(LocalFile.c_str());
    };
    try {
        for (;;) {
            hop.NewResponse();
            PerformHop(hop);
            if (hop.follow) {
                if (hop.tooMany)
                    throw EickHTTPError(CURLE_TOO_MANY_REDIRECTS,
                                        "Maximum (" + std::to_string(kHttpMaxRedirects) + ") redirects followed");
                ++hop.redirects;
                if (OnStatus) OnStatus(kHttpStatusRedirect, "Redirecting to " + hop.target);
                // A POST answered with 301, 302 or 303 goes on as a GET without the form; after
                // 307 or 308 the POST is repeated with its body.
                if (hop.method == ickhttpsPost && (hop.code == 301 || hop.code == 302 || hop.code == 303))
                    hop.method = ickhttpsGet;
                else if (hop.code == 303 && hop.method != ickhttpsHead)
                    hop.method = ickhttpsGet;
                hop.url = hop.target;
                ParseUrl(hop.target, hop.parts);
                continue;
            }
            // WriteCb commits at the first body piece. A HEAD request or an empty body has none,
            // so the events and the empty file come from here.
            if (!hop.committed) Commit(hop);
            truncated_ = hop.truncated;
            // The file is closed first so that an OnEndTransfer handler can open the finished
            // file. If that handler throws, the catch block below still removes it.
            closeFile(true);
            if (OnEndTransfer) OnEndTransfer();
            break;
        }
    } catch (...) {
        closeFile(false);
        hop_ = nullptr;
        running_.store(false);
        abort_.store(false);
        throw;
    }
    hop_ = nullptr;
    running_.store(false);
    abort_.store(false);
}

// Runs once per request. Status comes first so handlers can read it, then the headers, the file
// and the start event. An existing LocalFile is overwritten only here, so a failed connection or a
// redirect does not touch it.
void TickHTTPS::Commit(Hop& hop) {
    hop.committed = true;
    statusLine_ = hop.statusLine;
    statusCode_ = hop.code;
    if (OnHeader)
        for (const auto& h : hop.headers) OnHeader(h.first, h.second);
    if (!LocalFile.empty()) {
        hop.file = std::fopen(LocalFile.c_str(), "wb");
        if (!hop.file) throw EickHTTPError(CURLE_WRITE_ERROR, "Cannot create the file " + LocalFile);
        hop.fileMade = true;
    }
    if (OnStartTransfer) OnStartTransfer();
}

size_t TickHTTPS::HeaderCb(char* data, size_t size, size_t n, void* self) {
    auto* c = static_cast<TickHTTPS*>(self);
    Hop& hop = *c->hop_;
    size_t len = size * n;
    std::string line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();

    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new response: an interim 1xx, an auth challenge or a redirect came before it.
        hop.NewResponse();
        hop.statusLine = Trim(line);
        size_t sp = hop.statusLine.find(' ');
        // In "HTTP/1.1 404 Not Found" the blank is at 8, so the three characters from 9 give 404;
        // a line without a code gives 0.
        hop.code = sp == std::string::npos ? 0 : StrToIntDef(hop.statusLine.substr(sp + 1, 3), 0);
        return len;
    }
    if (line.empty()) {
        // End of this response's headers: is it a redirect to follow?
        bool redirect = hop.code == 301 || hop.code == 302 || hop.code == 303 || hop.code == 307 || hop.code == 308;
        std::string target;
        TUrlParts tp;
        if (redirect && !hop.location.empty() && ResolveLocation(hop.url, hop.location, target) &&
            ParseUrl(target, tp) && (tp.Scheme == "http" || tp.Scheme == "https")) {
            // Staying within one scheme needs no flag; each change of scheme needs its own. A
            // redirect that is not allowed leaves follow false, and the 3xx response itself is
            // then delivered as the final one.
            bool allowed = true;
            if (hop.parts.Scheme == "https" && tp.Scheme == "http") allowed = c->SecurityFlags & secAllowHttpsToHttp;
            if (hop.parts.Scheme == "http" && tp.Scheme == "https") allowed = c->SecurityFlags & secAllowHttpToHttps;
            if (allowed) {
                hop.follow = true;
                // redirects counts those already taken. The limit is only noted here; Perform
                // throws once this hop has ended.
                hop.tooMany = hop.redirects >= kHttpMaxRedirects;
                hop.target = target;
            }
        }
        return len;
    }
    // A line that starts with a blank continues the header before it, so its text is joined to
    // that value.
    if ((line[0] == ' ' || line[0] == '\t') && !hop.headers.empty()) {
        hop.headers.back().second += " " + Trim(line);
        return len;
    }
    size_t colon = line.find(':');
    // A line without a colon is still reported, with an empty name and the whole line as the
    // value.
    std::string name = colon == std::string::npos ? std::string() : Trim(line.substr(0, colon));
    std::string value = Trim(colon == std::string::npos ? line : line.substr(colon + 1));
    if (SameText(name, "Location")) hop.location = value;
    hop.headers.emplace_back(std::move(name), std::move(value));
    return len;
}

size_t TickHTTPS::WriteCb(char* data, size_t size, size_t n, void* self) {
    auto* c = static_cast<TickHTTPS*>(self);
    Hop& hop = *c->hop_;
    size_t len = size * n;
    // The body of a followed redirect is read and dropped; reporting it as taken lets the transfer
    // end normally.
    if (hop.follow) return len;
    try {
        if (!hop.committed) c->Commit(hop);
        // At the cap the body is cut there, and returning short ends the transfer.
        size_t take = len;
        // With a cap of 100 and 90 bytes delivered, a piece of 30 is cut to 10 and marked
        // truncated. A body of exactly 100 bytes is not marked. A cap of 0 means no limit.
        if (c->MaxBodyBytes > 0 && hop.total + static_cast<int64_t>(len) > c->MaxBodyBytes) {
            take = static_cast<size_t>(std::max<int64_t>(0, c->MaxBodyBytes - hop.total));
            hop.truncated = true;
        }
        hop.total += static_cast<int64_t>(take);
        // Body bytes go either to the file or to OnTransfer, so a download to a file fires no
        // OnTransfer.
        if (take > 0 && hop.file) {
            if (std::fwrite(data, 1, take, hop.file) != take)
                throw EickHTTPError(CURLE_WRITE_ERROR, "Cannot write the file " + c->LocalFile);
        } else if (take > 0 && c->OnTransfer) {
            c->OnTransfer(hop.total, std::string_view(data, take));
        }
        if (hop.truncated) return 0;
    } catch (const std::bad_alloc&) {
        // No memory for the body is a failed transfer like any other.
        hop.error = std::make_exception_ptr(EickHTTPError(CURLE_OUT_OF_MEMORY, "Out of memory"));
        return 0;
    } catch (...) {
        hop.error = std::current_exception();
        return 0;
    }
    return len;
}

int TickHTTPS::ProgressCb(void* self, int64_t, int64_t, int64_t, int64_t) {
    // A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<TickHTTPS*>(self)->Cancelled() ? 1 : 0;
}

// Every option that can differ between requests is set on each one, to its value or back to
// libcurl's default: the handle is never reset, because a reset would drop its cookie engine
// (and lose libcurl's cookie-file list).
void TickHTTPS::PerformHop(Hop& hop) {
    CURL* h = static_cast<CURL*>(Handle());
    // libcurl need not write a text for each error, so an old one would otherwise be reported with
    // a new failure.
    errbuf_[0] = 0;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which does not work with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Redirects are left to HeaderCb and Perform, which apply the scheme flags and decide on
    // credentials per hop.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Otherwise a proxy's reply to CONNECT would reach HeaderCb and look like a response of the
    // server.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &TickHTTPS::HeaderCb);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TickHTTPS::WriteCb);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    // libcurl calls the progress function, and with it the check for a stop, only when this is 0.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TickHTTPS::ProgressCb);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent.empty() ? nullptr : UserAgent.c_str());

    // The time left of the whole request bounds this hop, its connect included. libcurl reads
    // a connect time-out of 0 as its own default of 300 s; no limit means a very long one. The
    // low-speed pair ends a transfer that is silent for Timeout seconds.
    long leftMs = 0;
    if (Timeout > 0) {
        leftMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       deadline_ - std::chrono::steady_clock::now()).count());
        // Zero must not reach libcurl, where it would mean no limit, so a used-up deadline ends
        // the request here.
        if (leftMs <= 0) throw EickHTTPError(CURLE_OPERATION_TIMEDOUT, TimedOutText());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, Timeout > 0 ? leftMs : 365L * 24 * 3600 * 1000);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, Timeout > 0 ? leftMs : 0L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, Timeout > 0 ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, Timeout > 0 ? static_cast<long>(Timeout) : 0L);

    SetCurlProxy(h, ProxyServer, ProxyUser, ProxyPassword);

    // The cookie engine is switched on once per handle; the share, when given, brings the
    // scan's cookie jar.
    curl_easy_setopt(h, CURLOPT_SHARE, CookieStore ? static_cast<CURLSH*>(CookieStore->Share()) : nullptr);
    if (!cookiesOn_) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    cookiesOn_ = true;

    // Credentials only for the scan's own site, and only after the server asks (two methods
    // allowed make libcurl ask first).
    TUrlParts site;
    // Decided anew for each hop, so a redirect to another site gets null for both options, which
    // also clears what the previous hop left on the handle.
    bool auth = !User.empty() && ParseUrl(AuthSite, site) && SameSite(site, hop.parts);
    curl_easy_setopt(h, CURLOPT_USERNAME, auth ? User.c_str() : nullptr);
    curl_easy_setopt(h, CURLOPT_PASSWORD, auth ? Password.c_str() : nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(auth ? (CURLAUTH_BASIC | CURLAUTH_DIGEST) : CURLAUTH_BASIC));

    // A header name without a value removes that header: a large POST then does not wait for the
    // server's "100 Continue".
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_mime* mime = nullptr;
    if (hop.method == ickhttpsHead) {
        // The order matters: HTTPGET clears a POST left from an earlier request but also switches
        // the body back on, so NOBODY has to follow it.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (hop.method == ickhttpsPost) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        std::string type = MediaType(ContentType);
        // For multipart libcurl writes the Content-Type header itself, because only it knows the
        // boundary it chose.
        if (type == "multipart/form-data") {
            mime = curl_mime_init(h);
            for (const auto& v : formVars_) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, v.first.c_str());
                curl_mime_data(part, v.second.data(), v.second.size());
            }
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        } else {
            // A member and not a local: POSTFIELDS does not copy the data, so the buffer must stay
            // unchanged until the transfer has ended.
            postBody_.clear();
            for (const auto& v : formVars_) {
                // Variables a=1 and b="x y" give the lines "a=1" and "b=x y" as plain text,
                // unescaped, and "a=1&b=x+y" in the default form.
                if (type == "text/plain") {
                    postBody_ += v.first + "=" + v.second + "\r\n";
                } else {
                    if (!postBody_.empty()) postBody_ += '&';
                    postBody_ += FormEncode(v.first) + "=" + FormEncode(v.second);
                }
            }
            std::string ct =
                "Content-Type: " + Trim(ContentType.empty() ? "application/x-www-form-urlencoded" : ContentType);
            headers = curl_slist_append(headers, ct.c_str());
            // The explicit size lets the body hold NUL bytes; without it libcurl would stop at the
            // first one.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody_.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody_.data());
        }
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    // Checking stays on whatever the flags are; VerifyCallback relaxes single errors, which it
    // could not do selectively if this were 0.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, (SecurityFlags & secIgnoreCertCN) ? 0L : 2L);
    curl_easy_setopt(h, CURLOPT_CAINFO, !CAFile.empty() ? CAFile.c_str() : defaultCaInfo_.empty() ? nullptr : defaultCaInfo_.c_str());
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &SslCtxCallback);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, reinterpret_cast<void*>(static_cast<intptr_t>(SecurityFlags)));
    // A resumed TLS session or a kept connection would skip the checks of changed flags.
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // Names the rules a connection was opened under; flags 5 with "ca.pem" give "5|ca.pem".
    std::string tlsSetup = std::to_string(SecurityFlags) + "|" + CAFile;
    if (CookieStore) {
        // The scan's shared connections all carry the set-up of its first client.
        const bool shared = CookieStore->SharesConnections(tlsSetup);
        // A client with another set-up neither takes a connection from the store's pool nor leaves
        // its own there.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, shared ? 0L : 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, shared ? 0L : 1L);
    } else {
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, tlsSetup != lastTlsSetup_ ? 1L : 0L);
    }
    lastTlsSetup_ = tlsSetup;

    CURLcode rc = static_cast<CURLcode>(RunTransfer(h));
    // The handle outlives this hop and holds only a pointer to the list, so it is detached before
    // the list is freed; the MIME form is treated alike.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (mime) {
        curl_easy_setopt(h, CURLOPT_MIMEPOST, nullptr);
        curl_mime_free(mime);
    }
    // Comes before the result codes: a parked exception makes libcurl report only a write error or
    // an abort, which would hide the real cause.
    if (hop.error) std::rethrow_exception(hop.error);
    if (hop.truncated && rc == CURLE_WRITE_ERROR) rc = CURLE_OK;   // the body's cap, not a failure
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw EickHTTPError(rc, "Request interrupted");
    if (rc == CURLE_OPERATION_TIMEDOUT) throw EickHTTPError(rc, TimedOutText());
    if (rc != CURLE_OK) throw EickHTTPError(rc, errbuf_[0] ? errbuf_ : curl_easy_strerror(rc));
}

std::string TickHTTPS::TimedOutText() const { return "Timed out after " + std::to_string(Timeout) + " seconds"; }

// Drives one transfer on the client's multi handle. The wait between steps is short and can be
// woken by Idle from another thread, so a stop ends the request at once; OnWait runs between
// waits on this thread.
int TickHTTPS::RunTransfer(void* easy) {
    auto* m = static_cast<CURLM*>(multi_.load());
    // The multi handle is kept for the client's lifetime, since it holds the connections that
    // later requests can reuse when no share is set.
    if (!m) {
        m = curl_multi_init();
        if (!m) throw EickHTTPError(CURLE_OUT_OF_MEMORY, "Cannot create the HTTP client");
        // With a shared cache this bounds the whole scan's connections, in use and idle.
        curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, 2 * kSharedIdleConnections);
        multi_.store(m);
    }
    CURL* h = static_cast<CURL*>(easy);
    if (curl_multi_add_handle(m, h) != CURLM_OK) throw EickHTTPError(CURLE_OUT_OF_MEMORY, "Cannot start the request");
    CURLcode rc = CURLE_OK;
    // While data flows a step takes microseconds: OnWait runs by time, not per step.
    auto lastWait = std::chrono::steady_clock::now();
    for (;;) {
        int still = 0;
        const CURLMcode mc = curl_multi_perform(m, &still);
        if (mc != CURLM_OK) {
            rc = CURLE_RECV_ERROR;
            std::snprintf(errbuf_, sizeof errbuf_, "%s", curl_multi_strerror(mc));
            break;
        }
        bool done = false;
        int queued = 0;
        // The queue is emptied on each step; the result is copied at once because the message does
        // not outlive removal of the handle.
        while (CURLMsg* msg = curl_multi_info_read(m, &queued))
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                rc = msg->data.result;
                done = true;
            }
        if (done) break;
        // Nothing is running and no result came: without this exit the loop would wait for ever.
        if (still == 0) {
            rc = CURLE_GOT_NOTHING;
            break;
        }
        if (Cancelled()) {
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (OnWait && std::chrono::steady_clock::now() - lastWait >= std::chrono::milliseconds(10)) {
            lastWait = std::chrono::steady_clock::now();
            try {
                OnWait();
            } catch (...) {
                // Not rethrown here: the loop must first be left so that the handle is removed and
                // PerformHop frees its lists.
                if (hop_) hop_->error = std::current_exception();
                rc = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // OnWait may itself have asked for the stop, so it is checked again before waiting.
            if (Cancelled()) {
                rc = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
        }
        // Returns early on socket activity or a wake-up. Without OnWait, a CancelFlag set
        // elsewhere wakes nothing and is seen after at most about 200 ms of waiting.
        curl_multi_poll(m, nullptr, 0, OnWait ? 10 : 200, nullptr);
    }
    // All ways out of the loop pass here; a handle left attached could not be added again for the
    // next hop.
    curl_multi_remove_handle(m, h);
    return rc;
}

}  // namespace plat
