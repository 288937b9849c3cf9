// The HTTP/HTTPS client against local servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/httpclient.h"
#include "platform/strings.h"
#include "tests/support/httpserver.h"
#include "tests/support/rawserver.h"
#include "tests/support/tempdir.h"
#include "tests/support/testproxy.h"

using namespace plat;
using namespace testsupport;

namespace {

// Records every event of a client in order.
struct Events {
    // Tests read the order of events from here; the texts and values that go with them are kept in
    // the fields below.
    std::vector<std::string> log;          // "start", "end", "status 110 ...", "header X: v", "piece"
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> redirects;    // status texts of code 110
    std::string body;
    int pieces = 0;
    int64_t lastTotal = 0;

    // The handlers capture this object's address, so it must stay in place while the client runs
    // requests. Attaching a second recorder to the same client replaces all five handlers, and the
    // first one keeps what it had.
    void Attach(TickHTTPS& c) {
        c.OnStartTransfer = [this] { log.push_back("start"); };
        c.OnEndTransfer = [this] { log.push_back("end"); };
        c.OnTransfer = [this](int64_t total, std::string_view piece) {
            // Pieces that follow each other leave a single "piece" in the log, since their number
            // depends on how the data is read; the exact count goes into pieces.
            if (log.empty() || log.back() != "piece") log.push_back("piece");
            body.append(piece);
            ++pieces;
            // Keeps the total reported with the latest piece, which a test compares with the full
            // body size.
            lastTotal = total;
        };
        c.OnHeader = [this](const std::string& f, const std::string& v) {
            headers.emplace_back(f, v);
            log.push_back("header");
        };
        c.OnStatus = [this](int code, const std::string& text) {
            log.push_back("status " + std::to_string(code));
            if (code == kHttpStatusRedirect) redirects.push_back(text);
        };
    }
    // Returns the first match, and "" both for an absent header and for an empty value; HasHeader
    // tells those two apart.
    std::string Header(const std::string& name) const {
        for (const auto& h : headers)
            if (SameText(h.first, name)) return h.second;
        return "";
    }
    bool HasHeader(const std::string& name) const {
        for (const auto& h : headers)
            if (SameText(h.first, name)) return true;
        return false;
    }
};

// Route adds headers, delays or chunking to the returned object where a test needs them; the plain
// form is a bare status and body.
ScriptedResponse Page(const std::string& body, int status = 200) {
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    return r;
}

// The body "moved" and the header X-Hop are markers. If a hop that was followed leaked into the
// events, they would show up in the recorded body or headers.
ScriptedResponse Redirect(int status, const std::string& to) {
    ScriptedResponse r;
    r.status = status;
    r.location = to;
    r.body = "moved";
    r.headers = {{"X-Hop", "1"}};
    return r;
}

// Runs the action and returns the failure text ("" when it succeeded).
std::string Act(TickHTTPS& c, TickHTTPSAction a) {
    // Only the client's own error type becomes text. Any other exception passes through, so a test
    // that expects one has to call SetAction itself. An HTTP error status such as 404 is no
    // failure here and gives "".
    try {
        c.SetAction(a);
        return "";
    } catch (const EickHTTPError& e) {
        return e.what();
    }
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
    // The address has port 0, so bind lets the system pick a free one and getsockname reads it
    // back. The socket never listens and is closed again, so a connection to that port is refused.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    // The port is stored in network byte order and must be converted before it goes into a URL.
    return ntohs(a.sin_port);
}

// Scoped environment variable.
struct EnvVar {
    std::string name;
    // The last argument makes setenv replace a value that is already there. The variable belongs
    // to the whole process, so an object of this type should live only as long as the block that
    // needs it.
    EnvVar(const std::string& n, const std::string& v) : name(n) { ::setenv(n.c_str(), v.c_str(), 1); }
    ~EnvVar() { ::unsetenv(name.c_str()); }
};

}  // namespace

TEST(TickHTTPS, GetAndHeadAsTheServerSeesThem) {
    TestHttpServer srv;
    ScriptedResponse page = Page("<title>Home</title>");
    page.headers = {{"X-Page", "yes"}};
    // The route is registered without a query, yet it answers "/p.htm?a=1"; the query is checked
    // in the recorded target instead.
    srv.Route("/p.htm", page);
    TickHTTPS c;
    c.UserAgent = "QBRK - Link Scanner";
    Events ev;
    ev.Attach(c);
    c.SetURL(srv.Url("/p.htm?a=1"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(c.StatusCode(), 200);
    EXPECT_EQ(c.HTTPVersion(), "HTTP/1.1");
    EXPECT_EQ(ev.body, "<title>Home</title>");
    EXPECT_EQ(ev.Header("X-Page"), "yes");
    // The body has 7 + 4 + 8 = 19 bytes.
    EXPECT_EQ(ev.Header("Content-Length"), "19");
    // Headers are reported before the start of the transfer, and without a redirect no status
    // event comes ahead of them.
    EXPECT_EQ(ev.log.front(), "header");
    EXPECT_EQ(ev.log.back(), "end");
    auto get = srv.LastRequest();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.target, "/p.htm?a=1");
    EXPECT_EQ(get.Header("User-Agent"), "QBRK - Link Scanner");
    EXPECT_FALSE(get.HasHeader("Accept-Encoding"));   // no compressed bodies asked for

    // A new recorder takes over the handlers, so the empty body below belongs to the HEAD alone.
    // The URL is not set again; the client keeps it between actions.
    Events hv;
    hv.Attach(c);
    EXPECT_EQ(Act(c, ickhttpsHead), "");
    EXPECT_EQ(srv.LastRequest().method, "HEAD");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(hv.body, "");
    EXPECT_EQ(hv.Header("X-Page"), "yes");
    // The start and end of the transfer also come for a HEAD.
    EXPECT_NE(std::find(hv.log.begin(), hv.log.end(), "start"), hv.log.end());
    EXPECT_EQ(hv.log.back(), "end");
    // One request for each action: neither was repeated behind the scenes.
    EXPECT_EQ(srv.RequestCount(), 2);
}

// A 4xx or 5xx answer must not raise an error. The caller finds out from the status line, and the
// body still arrives.
TEST(TickHTTPS, ErrorStatusIsACompletedRequestWithItsReasonPhrase) {
    TestHttpServer srv;
    srv.Route("/gone", Page("<title>Gone</title>", 410));
    struct Case {
        std::string path;
        std::string statusLine;
    } cases[] = {
        {"/missing", "HTTP/1.1 404 Not Found"},
        {"/gone", "HTTP/1.1 410 Gone"},
    };
    for (const auto& k : cases) {
        // A new client for each row keeps a status line from one row out of the next.
        TickHTTPS c;
        Events ev;
        ev.Attach(c);
        c.SetURL(srv.Url(k.path));
        EXPECT_EQ(Act(c, ickhttpsGet), "") << k.path;
        EXPECT_EQ(c.StatusLine(), k.statusLine);
        EXPECT_FALSE(ev.body.empty()) << "the body of an error answer is delivered";
    }
    TestHttpServer err;
    err.Route("/e", Page("oops", 500));
    TickHTTPS c;
    c.SetURL(err.Url("/e"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.1 500 Internal Server Error");
}

TEST(TickHTTPS, BodyArrivesInRawPiecesWithNulsKept) {
    TestHttpServer srv;
    // The length is given because the text holds a NUL: a, NUL, b, 0xFF, CR and LF make 6 bytes.
    std::string raw("a\0b\xff\r\n", 6);
    std::string big;
    // 5000 copies of 6 bytes give 30000, which takes eight chunks of at most 4096.
    for (int i = 0; i < 5000; ++i) big += raw;
    ScriptedResponse chunked = Page(big);
    chunked.chunkSize = 4096;
    // The body is not gzip data, so a client that tried to decode it would fail or deliver other
    // bytes.
    chunked.headers = {{"Content-Encoding", "gzip"}};   // claimed, not decoded
    srv.Route("/bin", chunked);
    TickHTTPS c;
    Events ev;
    ev.Attach(c);
    c.SetURL(srv.Url("/bin"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(ev.body, big);
    // How many pieces arrive depends on the reads, so the test asks only for more than one.
    EXPECT_GT(ev.pieces, 1);
    // The total counts bytes delivered so far, so the last one is 30000.
    EXPECT_EQ(ev.lastTotal, static_cast<int64_t>(big.size()));
}

TEST(TickHTTPS, FollowsARedirectChainAndReportsOnlyTheFinalHeaders) {
    TestHttpServer srv;
    srv.Route("/a", Redirect(301, "/b"));                 // relative target
    srv.Route("/b", Redirect(302, srv.Url("/c?x=1")));   // absolute target
    // The target is resolved against "/c?x=1": its last segment and query are replaced, which
    // gives "/d".
    srv.Route("/c", Redirect(307, "d"));                  // relative to the folder
    ScriptedResponse final = Page("<title>End</title>");
    final.headers = {{"X-Final", "1"}};
    srv.Route("/d", final);
    TickHTTPS c;
    Events ev;
    ev.Attach(c);
    c.SetURL(srv.Url("/a"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(ev.body, "<title>End</title>");
    EXPECT_EQ(ev.Header("X-Final"), "1");
    // Each hop sent X-Hop and Location; neither may reach the header event once the redirect has
    // been followed.
    EXPECT_FALSE(ev.HasHeader("X-Hop"));
    EXPECT_FALSE(ev.HasHeader("Location"));
    // An ASSERT, because the next three lines index into the list.
    ASSERT_EQ(ev.redirects.size(), 3u);
    EXPECT_EQ(ev.redirects[0], "Redirecting to " + srv.Url("/b"));
    EXPECT_EQ(ev.redirects[1], "Redirecting to " + srv.Url("/c?x=1"));
    EXPECT_EQ(ev.redirects[2], "Redirecting to " + srv.Url("/d"));
    // Every redirect notice comes before the final response's first event.
    EXPECT_EQ(ev.log[0], "status 110");
    EXPECT_EQ(ev.log[1], "status 110");
    EXPECT_EQ(ev.log[2], "status 110");
    EXPECT_EQ(ev.log[3], "header");
    // Three hops and the final page, each fetched once.
    EXPECT_EQ(srv.RequestCount(), 4);
    // The URL parts stay those of the URL that was set.
    EXPECT_EQ(c.URLPath(), "/a");
}

TEST(TickHTTPS, StopsAfterTenRedirects) {
    TestHttpServer srv;
    // Routes r0 to r11 each point to the next number. The line after it overrides r10 with a page,
    // so the chain r0 to r10 has exactly ten redirects.
    for (int i = 0; i < 12; ++i) srv.Route("/r" + std::to_string(i), Redirect(302, "/r" + std::to_string(i + 1)));
    srv.Route("/r10", Page("reached after exactly ten"));
    TickHTTPS c;
    Events ev;
    ev.Attach(c);
    c.SetURL(srv.Url("/r0"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(ev.body, "reached after exactly ten");
    EXPECT_EQ(ev.redirects.size(), 10u);

    // With r10 redirecting again, the same start needs an eleventh redirect, and the action must
    // fail instead of returning the last 302.
    srv.Route("/r10", Redirect(302, "/r11"));
    c.SetURL(srv.Url("/r0"));
    std::string err = Act(c, ickhttpsGet);
    // "[47] Error " is 11 characters long. The wording behind the prefix is left open.
    EXPECT_EQ(err.substr(0, 11), "[47] Error ") << err;
}

TEST(TickHTTPS, PostAnswered303Or302ContinuesAsGetAnd307KeepsThePost) {
    TestHttpServer srv;
    srv.Route("/login", Redirect(302, "/home"));
    srv.Route("/see", Redirect(303, "/home"));
    srv.Route("/keep", Redirect(307, "/home"));
    srv.Route("/home", Page("welcome"));
    struct Case {
        std::string path;
        std::string finalMethod;
        std::string finalBody;
    } cases[] = {
        {"/login", "GET", ""},
        {"/see", "GET", ""},
        {"/keep", "POST", "user=a"},
    };
    // All rows use one server whose request list keeps growing, so the requests of the current row
    // are the last two.
    for (const auto& k : cases) {
        TickHTTPS c;
        c.SetURL(srv.Url(k.path));
        c.SetFormVarCount(1);
        // Form variables are numbered from 1, and the count is set before names and values are
        // filled in.
        c.SetFormVarName(1, "user");
        c.SetFormVarValue(1, "a");
        EXPECT_EQ(Act(c, ickhttpsPost), "") << k.path;
        auto reqs = srv.Requests();
        // Stops the test before size() - 2 could wrap round on a short list.
        ASSERT_GE(reqs.size(), 2u);
        EXPECT_EQ(reqs[reqs.size() - 2].method, "POST") << k.path;
        EXPECT_EQ(reqs[reqs.size() - 2].body, "user=a") << k.path;
        EXPECT_EQ(reqs.back().path, "/home");
        EXPECT_EQ(reqs.back().method, k.finalMethod) << k.path;
        // A redirect that turns into a GET must drop the form body too; only the 307 sends
        // "user=a" a second time.
        EXPECT_EQ(reqs.back().body, k.finalBody) << k.path;
    }
}

TEST(TickHTTPS, PostEncodesFormVariablesByContentType) {
    TestHttpServer srv;
    srv.Route("/f", Page("ok"));
    TickHTTPS c;
    c.SetURL(srv.Url("/f"));
    // The count goes to 0 and back to 2 before the values are written, so the three posts below
    // start from the same list.
    auto fill = [&] {
        c.SetFormVarCount(0);
        c.SetFormVarCount(2);
        c.SetFormVarName(1, "user name");
        c.SetFormVarValue(1, "a&b=c d");
        c.SetFormVarName(2, "pw");
        // A single byte 0xE9 followed by a percent sign, which shows that values are treated as
        // raw bytes.
        c.SetFormVarValue(2, "\xe9%");
    };

    fill();
    EXPECT_EQ(Act(c, ickhttpsPost), "");
    auto r = srv.LastRequest();
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    // In this form a blank becomes "+", "&" becomes %26, "=" becomes %3D, and the percent sign
    // itself becomes %25. Unescaped, the "&" and "=" in the first value would split it into other
    // variables.
    EXPECT_EQ(r.body, "user+name=a%26b%3Dc+d&pw=%E9%25");

    c.ContentType = "text/plain";
    fill();
    EXPECT_EQ(Act(c, ickhttpsPost), "");
    r = srv.LastRequest();
    EXPECT_EQ(r.Header("Content-Type"), "text/plain");
    // Plain text puts each variable on a line of its own, ended by CR LF, and escapes nothing.
    EXPECT_EQ(r.body, "user name=a&b=c d\r\npw=\xe9%\r\n");

    // Blanks around the type and its letter case must not matter; the header sent has the normal
    // lower-case form.
    c.ContentType = " Multipart/Form-Data ";
    fill();
    EXPECT_EQ(Act(c, ickhttpsPost), "");
    r = srv.LastRequest();
    // The prefix is 30 characters long; the boundary after it is not pinned.
    EXPECT_EQ(r.Header("Content-Type").substr(0, 30), "multipart/form-data; boundary=");
    ASSERT_EQ(r.formParts.size(), 2u);   // the server keeps the parts by name
    // Sorting by name makes the comparison independent of the order in which the server stored the
    // parts.
    std::sort(r.formParts.begin(), r.formParts.end());
    EXPECT_EQ(r.formParts[0], (std::pair<std::string, std::string>("pw", "\xe9%")));
    EXPECT_EQ(r.formParts[1], (std::pair<std::string, std::string>("user name", "a&b=c d")));

    // Reset headers brings back the default encoding and drops the variables.
    c.SetAction(ickhttpsResetHeaders);
    EXPECT_EQ(c.ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(c.FormVarCount(), 0);
    // Reading a name beyond the count gives "" and no error.
    EXPECT_EQ(c.FormVarNames(1), "");
}

TEST(TickHTTPS, CrossSchemeRedirectsNeedTheirSecurityBits) {
    TestHttpServer plain;
    TestHttpServer secure(TlsCert::CaSigned);
    // The routes of each server hold the other's URL, so both servers must be up before any route
    // is added.
    plain.Route("/up", Redirect(301, secure.Url("/s")));
    plain.Route("/p", Page("plain page"));
    secure.Route("/down", Redirect(302, plain.Url("/p")));
    secure.Route("/s", Page("secure page"));
    // Each direction is tried with no flag, with the flag of the opposite direction and with its
    // own. Only the last follows, so one bit does not open the other way.
    struct Case {
        std::string url;
        int flags;
        std::string statusLine;
        std::string body;
    } cases[] = {
        {plain.Url("/up"), 0, "HTTP/1.1 301 Moved Permanently", "moved"},
        {plain.Url("/up"), secAllowHttpsToHttp, "HTTP/1.1 301 Moved Permanently", "moved"},
        {plain.Url("/up"), secAllowHttpToHttps, "HTTP/1.1 200 OK", "secure page"},
        {secure.Url("/down"), 0, "HTTP/1.1 302 Found", "moved"},
        {secure.Url("/down"), secAllowHttpToHttps, "HTTP/1.1 302 Found", "moved"},
        {secure.Url("/down"), secAllowHttpsToHttp, "HTTP/1.1 200 OK", "plain page"},
    };
    for (const auto& k : cases) {
        TickHTTPS c;
        // Trusting the test authority keeps certificate errors out of the picture; what differs
        // between the rows is the redirect alone.
        c.CAFile = TestCaFile();
        c.SecurityFlags = k.flags;
        Events ev;
        ev.Attach(c);
        c.SetURL(k.url);
        // A redirect that is refused is no error: the action succeeds, and the 3xx answer is its
        // result.
        EXPECT_EQ(Act(c, ickhttpsGet), "") << k.url << " " << k.flags;
        EXPECT_EQ(c.StatusLine(), k.statusLine) << k.url << " " << k.flags;
        EXPECT_EQ(ev.body, k.body) << k.url << " " << k.flags;
        // A redirect that is not followed is the result: its headers arrive, no notice does.
        bool followed = k.statusLine == "HTTP/1.1 200 OK";
        // The notice goes with following. The Location header shows up in the opposite case, so a
        // caller can see where an unfollowed redirect points.
        EXPECT_EQ(ev.redirects.size(), followed ? 1u : 0u);
        EXPECT_EQ(ev.HasHeader("Location"), !followed);
    }
}

TEST(TickHTTPS, RedirectsToOtherSchemesAreNotFollowedAndHeadStaysHead) {
    TestHttpServer srv;
    srv.Route("/ftp", Redirect(302, "ftp://127.0.0.1/file.zip"));
    srv.Route("/mail", Redirect(301, "mailto:someone@example.com"));
    srv.Route("/nowhere", Redirect(302, ""));   // a 3xx without Location
    srv.Route("/head", Redirect(301, "/target"));
    srv.Route("/target", Page("t"));
    struct Case {
        std::string path;
        std::string statusLine;
    } cases[] = {
        {"/ftp", "HTTP/1.1 302 Found"},
        {"/mail", "HTTP/1.1 301 Moved Permanently"},
        {"/nowhere", "HTTP/1.1 302 Found"},
    };
    for (const auto& k : cases) {
        TickHTTPS c;
        Events ev;
        ev.Attach(c);
        c.SetURL(srv.Url(k.path));
        EXPECT_EQ(Act(c, ickhttpsGet), "") << k.path;
        EXPECT_EQ(c.StatusLine(), k.statusLine) << k.path;
        EXPECT_TRUE(ev.redirects.empty()) << k.path;
        // The 3xx answer's own body is delivered, as for any final response.
        EXPECT_EQ(ev.body, "moved") << k.path;
    }
    // The 301 must not turn a HEAD into a GET, which would fetch a body nobody asked for.
    TickHTTPS c;
    c.SetURL(srv.Url("/head"));
    EXPECT_EQ(Act(c, ickhttpsHead), "");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.1 200 OK");
    auto reqs = srv.Requests();
    EXPECT_EQ(reqs.back().path, "/target");
    EXPECT_EQ(reqs.back().method, "HEAD");
}

// The clients of one store share its kept connections, across threads. A client whose TLS
// set-up differs from the first one's never takes a shared connection (it would skip the checks
// of its own flags) and leaves none behind; a client without a store keeps its own.
TEST(TickHTTPS, ClientsOfOneStoreShareKeptConnectionsOfTheirOwnTlsSetUp) {
    // The certificate has the wrong host name, so only clients with secIgnoreCertCN get an answer
    // and a wrongly shared connection becomes visible.
    TestHttpServer srv(TlsCert::WrongHost);
    srv.Route("/p", Page("p"));
    auto store = std::make_shared<TCookieStore>();
    // Each call builds a client and destroys it on return, so a connection that survives from one
    // call to the next can only be held by the store.
    auto fetch = [&](int flags, bool shared) {
        TickHTTPS c;
        if (shared) c.CookieStore = store;
        c.CAFile = TestCaFile();
        c.SecurityFlags = flags;
        c.SetURL(srv.Url("/p"));
        return Act(c, ickhttpsGet);
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fetch(secIgnoreCertCN, true), "") << i;
    // The second thread starts after the first four fetches and is joined before the count, so the
    // eight requests come one after another and a single connection can serve them all.
    std::thread other([&] {
        for (int i = 0; i < 4; ++i) EXPECT_EQ(fetch(secIgnoreCertCN, true), "") << i;
    });
    other.join();
    EXPECT_EQ(srv.ConnectionCount(), 1);
    // Without the host-name bit the shared connection, made with it, must not be taken.
    for (int i = 0; i < 2; ++i) EXPECT_NE(fetch(0, true), "") << i;
    // An additional ignore bit also counts as a different set-up, although it only loosens the
    // checks.
    EXPECT_EQ(fetch(secIgnoreCertCN | secIgnoreCertDate, true), "");
    EXPECT_EQ(fetch(secIgnoreCertCN | secIgnoreCertDate, true), "");
    // The two refused attempts add nothing to this count: one shared connection and one for each
    // of the two fetches above make 3.
    const int afterOthers = srv.ConnectionCount();
    EXPECT_EQ(afterOthers, 3);   // each of the two that got an answer came on a new connection
    // The first set-up still finds its connection, so the clients in between neither took it nor
    // closed it.
    EXPECT_EQ(fetch(secIgnoreCertCN, true), "");
    EXPECT_EQ(srv.ConnectionCount(), afterOthers);
    // The flags are the same but there is no store, so this client has to open its own connection.
    EXPECT_EQ(fetch(secIgnoreCertCN, false), "");
    EXPECT_EQ(srv.ConnectionCount(), afterOthers + 1);
}

TEST(TickHTTPS, CertificateChecksRelaxExactlyByTheirBits) {
    TestHttpServer self(TlsCert::SelfSigned);
    TestHttpServer expired(TlsCert::Expired);
    TestHttpServer wrongHost(TlsCert::WrongHost);
    TestHttpServer good(TlsCert::CaSigned);
    for (auto* s : {&self, &expired, &wrongHost, &good}) s->Route("/", Page("tls ok"));
    // Each faulty certificate is tried with no flag, with the bit for its own fault and with bits
    // for other faults. Only the matching bit may let it through.
    struct Case {
        TestHttpServer* srv;
        // When false, CAFile stays unset and the test authority is unknown to the client.
        bool trustTestCa;
        int flags;
        bool accepted;
    } cases[] = {
        {&good, true, 0, true},
        {&good, false, 0, false},                 // its issuer is unknown to the system store
        {&good, false, secIgnoreUnknownCA, true},
        {&self, false, 0, false},
        {&self, false, secIgnoreUnknownCA, true},
        {&self, false, secIgnoreCertDate | secIgnoreCertCN | secIgnoreRevocation, false},
        {&expired, true, 0, false},
        {&expired, true, secIgnoreCertDate, true},
        {&expired, true, secIgnoreUnknownCA | secIgnoreCertCN, false},
        {&wrongHost, true, 0, false},
        {&wrongHost, true, secIgnoreCertCN, true},
        {&wrongHost, true, secIgnoreCertDate | secIgnoreUnknownCA, false},
    };
    // The URLs differ only in their port, so failures are named by the number of the row.
    int i = 0;
    for (const auto& k : cases) {
        TickHTTPS c;
        if (k.trustTestCa) c.CAFile = TestCaFile();
        c.SecurityFlags = k.flags;
        Events ev;
        ev.Attach(c);
        c.SetURL(k.srv->Url("/"));
        std::string err = Act(c, ickhttpsGet);
        if (k.accepted) {
            EXPECT_EQ(err, "") << "case " << i;
            EXPECT_EQ(ev.body, "tls ok") << "case " << i;
        } else {
            EXPECT_EQ(err.substr(0, 11), "[60] Error ") << "case " << i << ": " << err;
            // The certificate is refused before any page data is delivered.
            EXPECT_EQ(ev.body, "") << "case " << i;
        }
        ++i;
    }
    // One client changing its flags between requests gets the new checks, not a kept connection.
    TickHTTPS c;
    // The first request succeeds with the bit set. If its connection were reused after the flags
    // are cleared, the second would succeed without its check.
    c.SetURL(self.Url("/"));
    c.SecurityFlags = secIgnoreUnknownCA;
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    c.SecurityFlags = 0;
    EXPECT_NE(Act(c, ickhttpsGet), "");
}

TEST(TickHTTPS, ProxyIsUsedWhenSetAndOnlyThen) {
    TestHttpServer plain;
    TestHttpServer secure(TlsCert::CaSigned);
    plain.Route("/x", Page("through"));
    secure.Route("/x", Page("tunnelled"));
    // The proxy asks for this user and password; the block further down shows its refusal.
    TestProxy proxy("pu:pp");
    {
        TickHTTPS c;
        c.ProxyServer = proxy.Address();
        c.ProxyUser = "pu";
        c.ProxyPassword = "pp";
        c.CAFile = TestCaFile();
        Events ev;
        ev.Attach(c);
        c.SetURL(plain.Url("/x"));
        EXPECT_EQ(Act(c, ickhttpsGet), "");
        EXPECT_EQ(ev.body, "through");
        c.SetURL(secure.Url("/x"));
        EXPECT_EQ(Act(c, ickhttpsGet), "");
        // One recorder collects both requests, so the second body is appended to the first.
        EXPECT_EQ(ev.body, "throughtunnelled");
        auto lines = proxy.RequestLines();
        // A plain request reaches the proxy with the full URL in its request line, while an HTTPS
        // one asks for a tunnel by host and port. Both forms must appear.
        bool sawGet = false, sawConnect = false;
        for (const auto& l : lines) {
            if (l == "GET " + plain.Url("/x") + " HTTP/1.1") sawGet = true;
            if (l == "CONNECT 127.0.0.1:" + std::to_string(secure.Port()) + " HTTP/1.1") sawConnect = true;
        }
        EXPECT_TRUE(sawGet);
        EXPECT_TRUE(sawConnect);
        EXPECT_EQ(proxy.ProxyAuthorizations().back(), "Basic cHU6cHA=");
        // The proxy's credentials are meant for the proxy and must not travel on to the web
        // server.
        EXPECT_FALSE(plain.LastRequest().HasHeader("Proxy-Authorization"));
    }
    {
        // Wrong proxy password: the proxy's refusal is the answer for a plain request.
        TickHTTPS c;
        c.ProxyServer = proxy.Address();
        c.ProxyUser = "pu";
        c.ProxyPassword = "bad";
        c.SetURL(plain.Url("/x"));
        // The 407 comes back as an ordinary response, so the action does not fail and the status
        // code tells the story.
        EXPECT_EQ(Act(c, ickhttpsGet), "");
        EXPECT_EQ(c.StatusCode(), 407);
    }
    // Taken after the requests with an explicit proxy; the check at the end compares against it.
    int seen = proxy.RequestCount();
    {
        // These must be named objects: a temporary would unset its variable at once. With the
        // variables set and ProxyServer left alone, requests must go straight to the servers.
        EnvVar a("http_proxy", "http://" + proxy.Address());
        EnvVar b("HTTPS_PROXY", "http://" + proxy.Address());
        EnvVar d("ALL_PROXY", "http://" + proxy.Address());
        TickHTTPS c;
        c.CAFile = TestCaFile();
        Events ev;
        ev.Attach(c);
        c.SetURL(plain.Url("/x"));
        EXPECT_EQ(Act(c, ickhttpsGet), "");
        c.SetURL(secure.Url("/x"));
        EXPECT_EQ(Act(c, ickhttpsGet), "");
        EXPECT_EQ(ev.body, "throughtunnelled");
    }
    EXPECT_EQ(proxy.RequestCount(), seen);
}

TEST(TickHTTPS, CredentialsOnlyToTheScannedSiteAndOnlyWhenAsked) {
    TestHttpServer site;
    TestHttpServer other;
    // Answers 200 only when the expected Authorization header is present, otherwise a 401 with a
    // challenge. Both servers use it, so a status of 401 from the other one also shows that
    // nothing was sent.
    auto guarded = [](const RecordedRequest& r) {
        if (r.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") return Page("inside");
        ScriptedResponse deny = Page("login first", 401);
        deny.headers = {{"WWW-Authenticate", "Basic realm=\"site\""}};
        return deny;
    };
    site.Route("/private", TestHttpServer::Handler(guarded));
    site.Route("/open", Page("public"));
    site.Route("/away", Redirect(302, other.Url("/private")));
    other.Route("/private", TestHttpServer::Handler(guarded));

    TickHTTPS c;
    c.User = "user";
    c.Password = "secret";
    // Names the one site that may receive the user and password.
    c.AuthSite = site.Origin();
    Events ev;
    ev.Attach(c);
    c.SetURL(site.Url("/private"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(c.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(ev.body, "inside");   // the 401 body never reaches the events
    auto reqs = site.Requests();
    // A single action makes two requests: the first without credentials, the second in reply to
    // the challenge.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_FALSE(reqs[0].HasHeader("Authorization"));   // nothing before the challenge
    EXPECT_TRUE(reqs[1].HasHeader("Authorization"));

    // A fresh client sends nothing to a page that does not ask.
    TickHTTPS fresh;
    fresh.User = "user";
    fresh.Password = "secret";
    fresh.AuthSite = site.Origin();
    fresh.SetURL(site.Url("/open"));
    EXPECT_EQ(Act(fresh, ickhttpsGet), "");
    EXPECT_FALSE(site.LastRequest().HasHeader("Authorization"));

    // Another host gets no credentials: neither directly nor across a redirect.
    c.SetURL(other.Url("/private"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(c.StatusCode(), 401);
    // The first URL belongs to AuthSite and the redirect target does not, so the check has to be
    // made again after each hop.
    c.SetURL(site.Url("/away"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(c.StatusCode(), 401);
    // This must run before the last part, where a client is allowed to log in to the same server.
    for (const auto& r : other.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));

    // Without AuthSite the credentials go nowhere, not even to the URL's own host.
    TickHTTPS d;
    d.User = "user";
    d.Password = "secret";
    d.SetURL(other.Url("/private"));
    EXPECT_EQ(Act(d, ickhttpsGet), "");
    EXPECT_EQ(d.StatusCode(), 401);
    // A site root written in other letter case and with a trailing "/" names the same site.
    d.AuthSite = "HTTP://127.0.0.1:" + std::to_string(other.Port()) + "/";
    EXPECT_EQ(Act(d, ickhttpsGet), "");
    EXPECT_EQ(d.StatusCode(), 200);
}

TEST(TickHTTPS, CookieStoreIsSharedByTheClientsOfOneScan) {
    TestHttpServer srv;
    ScriptedResponse login = Page("logged in");
    login.headers = {{"Set-Cookie", "sid=abc123; Path=/"}};
    srv.Route("/login", login);
    srv.Route("/page", Page("page"));

    auto store = std::make_shared<TCookieStore>();
    // This client logs in with a POST, and the cookie from the answer goes into the shared store.
    TickHTTPS first;
    first.CookieStore = store;
    first.SetURL(srv.Url("/login"));
    first.SetFormVarCount(1);
    first.SetFormVarName(1, "u");
    first.SetFormVarValue(1, "x");
    EXPECT_EQ(Act(first, ickhttpsPost), "");

    std::thread job([&] {
        TickHTTPS second;
        second.CookieStore = store;
        second.SetURL(srv.Url("/page"));
        // The result is not looked at here; the cookie check after the join speaks for the
        // request.
        Act(second, ickhttpsGet);
    });
    // The join makes sure that the request has been made before LastRequest is read.
    job.join();
    EXPECT_EQ(srv.LastRequest().Header("Cookie"), "sid=abc123");

    // The same client sends it on its next request too, as does a client with its own jar.
    first.SetURL(srv.Url("/page"));
    EXPECT_EQ(Act(first, ickhttpsGet), "");
    EXPECT_EQ(srv.LastRequest().Header("Cookie"), "sid=abc123");
    // No store is set, so this covers the cookies a client keeps for itself between two requests.
    TickHTTPS alone;
    alone.SetURL(srv.Url("/login"));
    EXPECT_EQ(Act(alone, ickhttpsGet), "");
    alone.SetURL(srv.Url("/page"));
    EXPECT_EQ(Act(alone, ickhttpsGet), "");
    EXPECT_EQ(srv.LastRequest().Header("Cookie"), "sid=abc123");

    // A separate store sees none of the earlier cookies, so they are not kept process-wide.
    TickHTTPS stranger;
    stranger.CookieStore = std::make_shared<TCookieStore>();
    stranger.SetURL(srv.Url("/page"));
    EXPECT_EQ(Act(stranger, ickhttpsGet), "");
    EXPECT_FALSE(srv.LastRequest().HasHeader("Cookie"));
}

TEST(TickHTTPS, IdleFromAnotherThreadEndsAHeldRequest) {
    TestHttpServer srv;
    ScriptedResponse held = Page("never");
    // The server holds this answer back, so the request stays open until someone ends it.
    held.hold = true;
    srv.Route("/held", held);
    TickHTTPS c;
    c.Timeout = 0;
    Events ev;
    ev.Attach(c);
    c.SetURL(srv.Url("/held"));
    // Waits up to 10 seconds until the server is working on the request. An idle sent earlier
    // would have nothing to stop, and the GET would then hang.
    std::thread stopper([&] {
        if (srv.WaitForRunning(1, 10000)) c.SetAction(ickhttpsIdle);
    });
    auto start = std::chrono::steady_clock::now();
    std::string err = Act(c, ickhttpsGet);
    // Measured before the join, so the time is that of the action alone.
    auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    // Code 42 marks a stopped request; the time-out test gets 28, so the two ways of ending cannot
    // be confused.
    EXPECT_EQ(err.substr(0, 11), "[42] Error ") << err;
    EXPECT_LT(took, std::chrono::seconds(2));
    // The client goes back to idle after a failure too, which lets the same object make the next
    // request.
    EXPECT_EQ(c.Action(), ickhttpsIdle);
    srv.ReleaseHeld();

    // An idle while nothing runs does not spoil the next request.
    c.SetAction(ickhttpsIdle);
    srv.Route("/ok", Page("fine"));
    c.SetURL(srv.Url("/ok"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(ev.body, "fine");
}

TEST(TickHTTPS, CancelFlagStopsBeforeAndDuringARequest) {
    TestHttpServer srv;
    ScriptedResponse held = Page("never");
    held.hold = true;
    srv.Route("/held", held);
    // Declared before the client because the client holds a pointer to it; locals are destroyed in
    // reverse order, so the flag outlives its user.
    std::atomic<bool> stop{true};
    TickHTTPS c;
    c.CancelFlag = &stop;
    c.SetURL(srv.Url("/held"));
    EXPECT_EQ(Act(c, ickhttpsGet).substr(0, 11), "[42] Error ");
    // With the flag already set the action fails before anything is sent.
    EXPECT_EQ(srv.RequestCount(), 0);

    // The test clears the flag itself; otherwise the second action would stop at the start just
    // like the first.
    stop = false;
    // Sets the flag only once the request is running, so this part exercises the stop in
    // mid-request.
    std::thread stopper([&] {
        if (srv.WaitForRunning(1, 10000)) stop = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Act(c, ickhttpsGet).substr(0, 11), "[42] Error ");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    stopper.join();
    srv.ReleaseHeld();
}

TEST(TickHTTPS, TimeOutEndsASilentServer) {
    TestHttpServer srv;
    ScriptedResponse slow = Page("too late");
    // The answer would come after 5 seconds and the time-out is 1, so an end before 4 seconds
    // shows that the client did not wait for it.
    slow.delayMs = 5000;
    srv.Route("/slow", slow);
    ScriptedResponse trickle = Page(std::string(12, 'x'));
    // Twelve one-byte chunks 200 ms apart take about 2.4 seconds.
    trickle.chunkSize = 1;
    trickle.chunkDelayMs = 200;   // steady bytes for longer than the time-out, never silent that long
    srv.Route("/trickle", trickle);
    TickHTTPS c;
    c.Timeout = 1;
    c.SetURL(srv.Url("/slow"));
    auto start = std::chrono::steady_clock::now();
    std::string err = Act(c, ickhttpsGet);
    EXPECT_EQ(err.substr(0, 11), "[28] Error ") << err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));

    Events ev;
    ev.Attach(c);
    c.Timeout = 4;   // the whole trickle (2.4 s) fits in the time-out
    c.SetURL(srv.Url("/trickle"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(ev.body, std::string(12, 'x'));

    // A server that is never silent for a whole time-out is still ended when the request as a
    // whole has taken it.
    c.Timeout = 1;
    start = std::chrono::steady_clock::now();
    err = Act(c, ickhttpsGet);
    // No gap is longer than 200 ms, so a check for silence alone would let this request finish.
    // The bound of 1600 ms below lies well under the 2.4 seconds of the full transfer.
    EXPECT_EQ(err, "[28] Error Timed out after 1 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1600));
}

TEST(TickHTTPS, ConnectionFailuresGiveCodedErrorTexts) {
    TickHTTPS c;
    c.Timeout = 5;
    c.SetURL("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    std::string refused = Act(c, ickhttpsGet);
    // The code has one digit, so the prefix is 10 characters here; the size check after it asks
    // for some text behind the prefix.
    EXPECT_EQ(refused.substr(0, 10), "[7] Error ") << refused;
    EXPECT_GT(refused.size(), 10u);
    // No response was received, so there is no status line to report.
    EXPECT_EQ(c.StatusLine(), "");

    // A host name with a label longer than 63 bytes fails inside the resolver, no query leaves.
    c.SetURL("http://" + std::string(64, 'x') + ".invalid/");
    std::string unknown = Act(c, ickhttpsGet);
    EXPECT_EQ(unknown.substr(0, 10), "[6] Error ") << unknown;
    // The message must fit on one line.
    EXPECT_EQ(unknown.find('\n'), std::string::npos);
}

// Setting a URL only parses it and contacts no one, so invented host names are fine here.
TEST(TickHTTPS, UrlIsCheckedAndItsPartsReadBack) {
    TickHTTPS c;
    c.SetURL("https://Host.Example:8443/a/b.htm?x=1#top");
    EXPECT_EQ(c.URLScheme(), "https");
    EXPECT_EQ(c.URLServer(), "Host.Example");
    EXPECT_EQ(c.URLPort(), 8443);
    // The path includes the query but not the fragment.
    EXPECT_EQ(c.URLPath(), "/a/b.htm?x=1");
    c.SetURL("http://h");
    // A missing port reads as 80 for http and a missing path as "/", while URL() still returns the
    // text as it was set.
    EXPECT_EQ(c.URLPort(), 80);
    EXPECT_EQ(c.URLPath(), "/");
    // A scheme the client does not serve, a single slash, no scheme at all, and a port above
    // 65535.
    for (const char* bad : {"ftp://h/x", "http:/x", "h/x", "http://h:99999/"}) {
        try {
            c.SetURL(bad);
            // Reached only when the bad URL was accepted without an exception.
            ADD_FAILURE() << bad;
        } catch (const EickHTTPError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, 1), "[") << bad;
        }
        EXPECT_EQ(c.URL(), "http://h") << "a rejected URL keeps the old one";
    }
    // An empty URL is accepted and clears the parts; the failure comes later, when an action needs
    // an address.
    c.SetURL("");
    EXPECT_EQ(c.URL(), "");
    EXPECT_EQ(c.URLServer(), "");
    EXPECT_NE(Act(c, ickhttpsGet), "");
}

// A percent sign followed by two hex digits counts as encoded already and stays. Any other becomes
// %25: "/100%/x%2" turns into "/100%25/x%252". Blanks, quotes, angle brackets, bars and bytes
// above 127 are escaped, and the fragment is cut off.
TEST(TickHTTPS, RequestUrlsArePercentEncodedOnce) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://h/a b.htm", "http://h/a%20b.htm"},
        {"http://h/%7Euser/x%20y", "http://h/%7Euser/x%20y"},
        {"http://h/100%/x%2", "http://h/100%25/x%252"},
        {"http://h/\xe9t\xe9?q=<a>|\"", "http://h/%E9t%E9?q=%3Ca%3E%7C%22"},
        {"http://h/p#frag ment", "http://h/p"},
        {"http://h/a?x=1&y=/z", "http://h/a?x=1&y=/z"},
    };
    for (const auto& k : cases) EXPECT_EQ(EncodeRequestUrl(k.in), k.out) << k.in;

    TestHttpServer srv;
    srv.Route("/a b/c%41.htm", Page("found"));
    TickHTTPS c;
    Events ev;
    ev.Attach(c);
    c.SetURL(srv.Url("/a b/c%41.htm?q=x y"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    // %41 could be written as "A" but is sent as it stands; only the blanks change, in the path as
    // in the query.
    EXPECT_EQ(srv.LastRequest().target, "/a%20b/c%41.htm?q=x%20y");
}

TEST(TickHTTPS, GetIntoALocalFile) {
    TestHttpServer srv;
    srv.Route("/robots.txt", Page("User-agent: *\r\nDisallow: /private\r\n"));
    TempDir dir;
    TickHTTPS c;
    Events ev;
    ev.Attach(c);
    // With LocalFile set, the body is written to that file.
    c.LocalFile = dir.file("robots.tmp");
    c.SetURL(srv.Url("/robots.txt"));
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(dir.read("robots.tmp"), "User-agent: *\r\nDisallow: /private\r\n");
    EXPECT_EQ(ev.body, "") << "with a local file the body does not go through OnTransfer";

    // A failed transfer leaves no half-written file behind.
    ScriptedResponse held = Page("x");
    held.hold = true;
    srv.Route("/held", held);
    c.LocalFile = dir.file("held.tmp");
    // The held answer never comes, so the time-out is what makes this transfer fail.
    c.Timeout = 1;
    c.SetURL(srv.Url("/held"));
    EXPECT_NE(Act(c, ickhttpsGet), "");
    EXPECT_FALSE(FileExists(dir.file("held.tmp")));
    srv.ReleaseHeld();
}

TEST(TickHTTPS, ClientsOnManyThreadsShareOneStoreSafely) {
    TestHttpServer srv;
    // The handler holds a share of the counter, and it is atomic because requests overlap.
    auto counter = std::make_shared<std::atomic<int>>(0);
    srv.Route("/c", TestHttpServer::Handler([counter](const RecordedRequest&) {
        ScriptedResponse r = Page("c");
        // The delay keeps requests open long enough to overlap, which the check on MaxConcurrent
        // relies on.
        r.delayMs = 50;
        // Each answer sets a cookie with a new name, n1, n2 and so on, so the store is written to
        // while other clients read from it.
        r.headers = {{"Set-Cookie", "n" + std::to_string(++*counter) + "=1; Path=/"}};
        return r;
    }));
    auto store = std::make_shared<TCookieStore>();
    constexpr int kJobs = 8;
    std::atomic<int> ok{0};
    std::vector<std::thread> jobs;
    for (int j = 0; j < kJobs; ++j)
        jobs.emplace_back([&] {
            // Each thread has its own client; the store is the one client object they share.
            TickHTTPS c;
            c.CookieStore = store;
            c.SetURL(srv.Url("/c"));
            for (int i = 0; i < 3; ++i)
                if (Act(c, ickhttpsGet).empty() && c.StatusCode() == 200) ++ok;
        });
    for (auto& t : jobs) t.join();
    // Eight threads with three requests each make 24 good answers.
    EXPECT_EQ(ok.load(), kJobs * 3);
    EXPECT_GE(srv.MaxConcurrent(), 2);
    // The last request carried cookies set by other clients' responses.
    TickHTTPS last;
    // This client has received no cookie of its own, so the n1 it sends can only come from the
    // store.
    last.CookieStore = store;
    last.SetURL(srv.Url("/c"));
    EXPECT_EQ(Act(last, ickhttpsGet), "");
    EXPECT_NE(srv.LastRequest().Header("Cookie").find("n1=1"), std::string::npos);
}

TEST(TickHTTPS, TakesStatusLinesAndHeadersAsTheServerWroteThem) {
    using H = std::vector<std::pair<std::string, std::string>>;
    // The raw answers cover a free reason phrase, a missing one, blanks around a value, a header
    // folded over two lines, an unusual status number and an interim 100 answer. The HTTP/1.0 row
    // has no length, so its body runs until the connection closes.
    struct Case {
        std::string raw;
        std::string statusLine;
        std::string version;
        H headers;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200 Fine Thanks\r\nContent-Length: 2\r\n\r\nok", "HTTP/1.1 200 Fine Thanks", "HTTP/1.1",
         {{"Content-Length", "2"}}, "ok"},
        {"HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 404", "HTTP/1.1", {{"Content-Length", "0"}}, ""},
        {"HTTP/1.0 200 OK\r\nX-A:  spaced  \r\n\r\nuntil the close", "HTTP/1.0 200 OK", "HTTP/1.0",
         {{"X-A", "spaced"}}, "until the close"},
        {"HTTP/1.1 200 OK\r\nX-Long: a\r\n  b\r\nContent-Length: 1\r\n\r\nx", "HTTP/1.1 200 OK", "HTTP/1.1",
         {{"X-Long", "a b"}, {"Content-Length", "1"}}, "x"},
        {"HTTP/1.1 999 Strange Thing\r\nContent-Length: 1\r\n\r\nz", "HTTP/1.1 999 Strange Thing", "HTTP/1.1",
         {{"Content-Length", "1"}}, "z"},
        {"HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 201 Created\r\nX-Final: 1\r\n"
         "Content-Length: 1\r\n\r\ny",
         "HTTP/1.1 201 Created", "HTTP/1.1", {{"X-Final", "1"}, {"Content-Length", "1"}}, "y"},
    };
    for (const auto& k : cases) {
        // Each row gets its own server, because the bytes to send are fixed when it is built.
        TestRawHttpServer srv(k.raw);
        TickHTTPS c;
        Events ev;
        ev.Attach(c);
        c.SetURL(srv.Url("/"));
        EXPECT_EQ(Act(c, ickhttpsGet), "") << k.raw;
        EXPECT_EQ(c.StatusLine(), k.statusLine) << k.raw;
        EXPECT_EQ(c.HTTPVersion(), k.version) << k.raw;
        // The whole list is compared in order, so an interim header such as X-Interim would fail
        // the row.
        EXPECT_EQ(ev.headers, k.headers) << k.raw;
        EXPECT_EQ(ev.body, k.body) << k.raw;
        // Guards the index on the next line and shows that the request was sent once.
        ASSERT_EQ(srv.Heads().size(), 1u);
        // The request line and its CR LF are 16 characters long.
        EXPECT_EQ(srv.Heads()[0].substr(0, 16), "GET / HTTP/1.1\r\n");
    }
}

TEST(TickHTTPS, MalformedResponsesFailWithACodedText) {
    // A header line without a colon, a Content-Length without a value, and an answer that does not
    // begin with a status line.
    for (std::string raw : {std::string("HTTP/1.1 200 OK\r\nJustText\r\nContent-Length: 1\r\n\r\nx"),
                            std::string("HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nabc"),
                            std::string("garbage\r\n\r\n")}) {
        TestRawHttpServer srv(raw);
        TickHTTPS c;
        Events ev;
        ev.Attach(c);
        c.SetURL(srv.Url("/"));
        std::string err = Act(c, ickhttpsGet);
        EXPECT_EQ(err.substr(0, 1), "[") << raw;
        // Which code is given is left open; only the form "[code] Error text" is required.
        EXPECT_NE(err.find("] Error "), std::string::npos) << raw;
        EXPECT_EQ(ev.body, "") << raw;
        // Some events may have been reported before the fault was found, but the end event must
        // not close a failed request.
        EXPECT_TRUE(ev.log.empty() || ev.log.back() != "end") << raw;
    }
}

TEST(TickHTTPS, AnEventHandlerThatThrowsEndsTheRequestAndLeavesTheClientUsable) {
    TestHttpServer srv;
    srv.Route("/big", Page(std::string(100000, 'b')));
    TickHTTPS c;
    int pieces = 0;
    // Throws on the first piece only, so a further call would go unpunished but would raise the
    // count checked below.
    c.OnTransfer = [&](int64_t, std::string_view) {
        if (++pieces == 1) throw std::runtime_error("handler gave up");
    };
    c.SetURL(srv.Url("/big"));
    try {
        // Called directly because the exception must keep its own type and text on the way out,
        // not come back as a client error.
        c.SetAction(ickhttpsGet);
        ADD_FAILURE() << "the handler's exception must come out of the action";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler gave up");
    }
    EXPECT_EQ(pieces, 1);
    // The client must return to idle on this path too, or the request below could not start.
    EXPECT_EQ(c.Action(), ickhttpsIdle);
    Events ev;
    // Replaces the throwing handler; the same client and URL then deliver all 100000 bytes.
    ev.Attach(c);
    EXPECT_EQ(Act(c, ickhttpsGet), "");
    EXPECT_EQ(ev.body.size(), 100000u);
}
