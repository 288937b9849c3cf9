// The local servers that the network tests use: they start, answer as scripted and stop.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/ftpserver.h"
#include "tests/support/httpserver.h"
#include "tests/support/rawserver.h"
#include "tests/support/sockets.h"
#include "tests/support/tempdir.h"
#include "tests/support/testproxy.h"

using namespace testsupport;

namespace {

// Reads one reply of a line protocol (bounded).
std::string ReadLine(int s) {
    // Returns once a CRLF has arrived, the peer has closed, or ten seconds have passed. The result
    // can then be partial or empty, so a silent server fails the caller's comparison instead of
    // hanging the test.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char c[256];
        ssize_t n = ::recv(s, c, sizeof c, 0);
        if (n <= 0) break;
        // One recv can bring several lines. What follows the first CRLF is returned too and is not
        // saved for the next call, so exact comparisons work only while the server sends one reply
        // per command.
        line.append(c, static_cast<size_t>(n));
    }
    return line;
}

// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that would
// end the test process. The result is ignored because a lost send shows up as a missing reply.
void Send(int s, const std::string& text) { ::send(s, text.data(), text.size(), MSG_NOSIGNAL); }

}  // namespace

TEST(TestHttpServer, AnswersAsScriptedAndRecordsRequests) {
    TestHttpServer srv;
    ScriptedResponse page;
    page.body = "hello";
    page.headers = {{"X-Test", "1"}};
    srv.Route("/page", page);
    ScriptedResponse teapot;
    teapot.status = 418;
    srv.Route("/tea", teapot);

    httplib::Client cli("127.0.0.1", srv.Port());
    cli.set_connection_timeout(5, 0);
    cli.set_read_timeout(5, 0);
    // The route was registered as "/page", so this also checks that the query takes no part in
    // matching.
    auto r = cli.Get("/page?x=1", {{"X-Who", "me"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hello");
    EXPECT_EQ(r->get_header_value("X-Test"), "1");
    auto t = cli.Get("/tea");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->status, 418);
    EXPECT_EQ(t->reason, "I'm a teapot");
    auto missing = cli.Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    auto post = cli.Post("/page", "a=1&b=2", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);

    // The 404 counts as a request too: GET /page, GET /tea, GET /nothing and POST /page make 4.
    // The count by path ignores the query and the method, which gives 2 for "/page".
    EXPECT_EQ(srv.RequestCount(), 4);
    EXPECT_EQ(srv.RequestCount("/page"), 2);
    auto reqs = srv.Requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/page?x=1");
    EXPECT_EQ(reqs[0].path, "/page");
    // Sent as "X-Who" and looked up in lower case: header names must match without regard to case.
    EXPECT_EQ(reqs[0].Header("x-who"), "me");
    EXPECT_EQ(reqs[3].method, "POST");
    EXPECT_EQ(reqs[3].body, "a=1&b=2");
    EXPECT_EQ(srv.LastRequest().method, "POST");
}

TEST(TestHttpServer, RedirectsChunksAndCountsConcurrency) {
    TestHttpServer srv;
    ScriptedResponse moved;
    moved.status = 301;
    moved.location = "/new";
    srv.Route("/old", moved);
    ScriptedResponse chunked;
    chunked.body = std::string(1000, 'x');
    // 1000 bytes in pieces of 100 make ten chunks, which the client joins again before the body is
    // compared.
    chunked.chunkSize = 100;
    srv.Route("/chunks", chunked);
    ScriptedResponse slow;
    // The delay keeps each request in progress long enough for the three threads below to overlap;
    // with instant answers the peak could stay at 1.
    slow.delayMs = 300;
    srv.Route("/slow", slow);

    httplib::Client cli("127.0.0.1", srv.Port());
    auto r = cli.Get("/old");
    ASSERT_TRUE(r);
    // The client does not follow redirects by default, so the 301 itself is visible here.
    EXPECT_EQ(r->status, 301);
    EXPECT_EQ(r->get_header_value("Location"), "/new");
    auto c = cli.Get("/chunks");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->body, chunked.body);
    EXPECT_EQ(c->get_header_value("Transfer-Encoding"), "chunked");

    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            httplib::Client one("127.0.0.1", srv.Port());
            one.Get("/slow");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(srv.MaxConcurrent(), 3);
}

TEST(TestHttpServer, HoldsUntilReleasedAndStopsWithHeldRequests) {
    TestHttpServer srv;
    ScriptedResponse held;
    held.hold = true;
    held.body = "late";
    srv.Route("/held", held);
    std::string body;
    std::thread t([&] {
        httplib::Client cli("127.0.0.1", srv.Port());
        // Has to outlast the hold; a shorter timeout would let the client give up before the
        // release and leave body empty.
        cli.set_read_timeout(20, 0);
        auto r = cli.Get("/held");
        if (r) body = r->body;
    });
    // The request must have reached the server first, otherwise the check for a held request would
    // prove nothing.
    ASSERT_TRUE(srv.WaitForRunning(1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(srv.Running(), 1);   // still held
    srv.ReleaseHeld();
    // body is a plain string written by the thread, so it may be read only after the join.
    t.join();
    EXPECT_EQ(body, "late");

    // A request still held when the server stops is let go and the port closes.
    TestHttpServer other;
    other.Route("/held", held);
    std::thread t2([&] {
        httplib::Client cli("127.0.0.1", other.Port());
        cli.set_read_timeout(20, 0);
        cli.Get("/held");
    });
    ASSERT_TRUE(other.WaitForRunning(1, 5000));
    // Read before Stop, so that the last check does not depend on what Port reports for a stopped
    // server.
    int port = other.Port();
    auto start = std::chrono::steady_clock::now();
    other.Stop();
    t2.join();
    // The limit lies far below the client's 20 second read timeout. Passing therefore means that
    // Stop let the request go, not that the client gave up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ConnectLoopback(port), -1);
}

TEST(TestHttpServer, ServesHttpsWithEachTestCertificate) {
    for (TlsCert kind : {TlsCert::CaSigned, TlsCert::Expired, TlsCert::WrongHost, TlsCert::SelfSigned}) {
        TestHttpServer srv(kind);
        ScriptedResponse ok;
        ok.body = "secure";
        srv.Route("/", ok);
        EXPECT_EQ(srv.Url("/a").substr(0, 8), "https://");
        httplib::SSLClient cli("127.0.0.1", srv.Port());
        // Three of the four certificates would fail verification. This loop checks only that the
        // handshake and the answer work with each.
        cli.enable_server_certificate_verification(false);
        auto r = cli.Get("/");
        ASSERT_TRUE(r) << int(kind);
        EXPECT_EQ(r->body, "secure");
    }
    // The CA-signed one verifies against the test CA; the self-signed one does not.
    TestHttpServer good(TlsCert::CaSigned);
    httplib::SSLClient v("127.0.0.1", good.Port());
    v.set_ca_cert_path(TestCaFile().c_str());
    v.enable_server_certificate_verification(true);
    EXPECT_TRUE(v.Get("/"));
    TestHttpServer self(TlsCert::SelfSigned);
    httplib::SSLClient s("127.0.0.1", self.Port());
    s.set_ca_cert_path(TestCaFile().c_str());
    s.enable_server_certificate_verification(true);
    EXPECT_FALSE(s.Get("/"));
}

TEST(TestProxy, ForwardsAndTunnelsToLocalServersOnly) {
    TestHttpServer srv;
    ScriptedResponse ok;
    ok.body = "via proxy";
    srv.Route("/p", ok);
    TestProxy proxy("u:pw");

    int s = ConnectLoopback(proxy.Port());
    ASSERT_GE(s, 0);
    // A request line with an absolute URL is the form a client uses towards a proxy for plain
    // HTTP.
    Send(s, "GET " + srv.Url("/p") + " HTTP/1.1\r\nHost: x\r\nProxy-Authorization: Basic dTpwdw==\r\n\r\n");
    std::string reply;
    // Header and body may arrive in separate pieces, so replies are gathered until the body text
    // appears, for at most 50 reads.
    for (int i = 0; i < 50 && reply.find("via proxy") == std::string::npos; ++i) reply += ReadLine(s);
    ::close(s);
    EXPECT_NE(reply.find("200"), std::string::npos);
    EXPECT_NE(reply.find("via proxy"), std::string::npos);
    // The credentials are meant for the proxy alone and must be removed before the request is
    // passed on.
    EXPECT_FALSE(srv.LastRequest().HasHeader("Proxy-Authorization"));

    s = ConnectLoopback(proxy.Port());
    Send(s, "GET " + srv.Url("/p") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(ReadLine(s).find("407"), std::string::npos);
    ::close(s);

    s = ConnectLoopback(proxy.Port());
    Send(s, "CONNECT 10.1.2.3:80 HTTP/1.1\r\nProxy-Authorization: Basic dTpwdw==\r\n\r\n");
    // This request carries the same credentials as the accepted one, so the 403 is about the
    // target address, not the logon.
    EXPECT_NE(ReadLine(s).find("403"), std::string::npos);
    ::close(s);

    auto lines = proxy.RequestLines();
    // Refused requests are recorded as well. Index 1 is the one sent without credentials, kept as
    // an empty string so that both lists stay in step, and only the first request reached the HTTP
    // server.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "CONNECT 10.1.2.3:80 HTTP/1.1");
    EXPECT_EQ(proxy.ProxyAuthorizations()[1], "");
    EXPECT_EQ(srv.RequestCount(), 1);
}

TEST(TestFtpServer, StartsLogsOnAndStops) {
    TempDir root;
    root.write("pub/a.txt", "abc");
    int port;
    {
        TestFtpServer ftp(root.path(), "tester", "secret");
        port = ftp.Port();
        ASSERT_GT(port, 0);
        int s = ConnectLoopback(port);
        ASSERT_GE(s, 0);
        // Only the three-digit codes are compared, since the text after them is free.
        EXPECT_EQ(ReadLine(s).substr(0, 3), "220");
        Send(s, "USER tester\r\n");
        EXPECT_EQ(ReadLine(s).substr(0, 3), "331");
        Send(s, "PASS wrong\r\n");
        EXPECT_EQ(ReadLine(s).substr(0, 3), "530");
        // A failed PASS ends the logon attempt, so the user name has to be sent again.
        Send(s, "USER tester\r\n");
        ReadLine(s);
        Send(s, "PASS secret\r\n");
        EXPECT_EQ(ReadLine(s).substr(0, 3), "230");
        // pyftpdlib refuses SIZE in ASCII mode, so binary mode is set first. The file holds "abc",
        // hence the 3 in the reply.
        Send(s, "TYPE I\r\n");
        ReadLine(s);
        Send(s, "SIZE /pub/a.txt\r\n");
        EXPECT_EQ(ReadLine(s), "213 3\r\n");
        ::close(s);
    }
    EXPECT_EQ(ConnectLoopback(port), -1);
}

TEST(TestRawHttpServer, SendsTheScriptedBytesAndStops) {
    int port;
    {
        TestRawHttpServer srv([](const std::string& head) {
            return "HTTP/1.1 200 Custom Words\r\nX-Head-Bytes: " + std::to_string(head.size()) + "\r\n\r\n";
        });
        port = srv.Port();
        int s = ConnectLoopback(port);
        ASSERT_GE(s, 0);
        Send(s, "GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
        std::string reply;
        // The answer may come in pieces. Once the server has closed the connection, the remaining
        // reads return empty at once.
        for (int i = 0; i < 5; ++i) reply += ReadLine(s);
        ::close(s);
        // The head passed to the callback lacks the final blank line: 15 bytes of request line, 2
        // of CRLF and 7 of "Host: a" make 24.
        EXPECT_EQ(reply, "HTTP/1.1 200 Custom Words\r\nX-Head-Bytes: 24\r\n\r\n");
        ASSERT_EQ(srv.Heads().size(), 1u);
        EXPECT_EQ(srv.Heads()[0], "GET /x HTTP/1.1\r\nHost: a");
    }
    EXPECT_EQ(ConnectLoopback(port), -1);
}
