#include "crawl/CrawlerMainf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "crawl/crawlerthread.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

using prowl::TCrawlerMain;
using testsupport::ScriptedResponse;
using testsupport::TestHttpServer;

namespace {

// One AddFoundLink call as plain strings, in the order of that method's parameters, so the brace
// initialiser in the sink depends on the field order.
struct FoundLink {
    std::string url, kind, referrer, host, ext, fileName;
};

// Keeps reported links and status calls in arrival order without merging duplicates, so a test can
// check both how often and in which order the crawler reported something.
class RecordingSink : public prowl::IResultSink {
public:
    void AddFoundLink(TCrawlerMain*, const std::string& url, const std::string& kind, const std::string& referrer,
                      const std::string& host, const std::string& ext, const std::string& fileName) override {
        found.push_back({url, kind, referrer, host, ext, fileName});
    }
    // Link check results are dropped, because these tests look at what is found and queued, not at
    // the outcome of checking it.
    void UpdateLinkResult(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string&, const std::string&, const std::string&, bool,
                          const std::string&) override {}
    // Answering false for each page and bookmark means the sink never claims to know an anchor
    // already.
    bool PageHasBookmark(const std::string&, const std::string&) override { return false; }
    // Both numbers are stored as a pair; the set-up test expects the first pair after InitScan to
    // be {0, 0}.
    void ShowScanStatus(int code, int number) override { status.emplace_back(code, number); }

    std::vector<std::string> Urls() const {
        std::vector<std::string> out;
        for (const auto& f : found) out.push_back(f.url);
        return out;
    }
    std::vector<FoundLink> found;
    std::vector<std::pair<int, int>> status;
};

// Each test gets a new fixture object from the framework, and with it an empty folder and an empty
// sink.
class CrawlerMainTest : public ::testing::Test {
protected:
    // Pacing is switched through a free function, so the setting outlives the fixture; TearDown
    // has to turn it on again or later tests in the same process would run without it.
    void SetUp() override { plat::SetPacing(false); }
    void TearDown() override { plat::SetPacing(true); }
    // The crawler is given its folder with a closing slash, and the tests then look for its files
    // directly under that folder.
    std::string App() const { return dir.path() + "/"; }
    // A log that was not written reads as empty text, so a check on it fails as an ordinary
    // expectation instead of as a file error.
    std::string Log() const {
        return std::filesystem::exists(dir.file("scan.log")) ? dir.read("scan.log") : std::string();
    }
    bool Logged(const std::string& text) const { return Log().find(" - " + text + "\r\n") != std::string::npos; }

    testsupport::TempDir dir;
    RecordingSink sink;
};

// Leaves the status at the default of ScriptedResponse; callers that need another status or a
// redirect fill in the struct themselves.
ScriptedResponse Answer(std::string body, testsupport::HeaderList headers = {}, std::string type = "text/html") {
    ScriptedResponse r;
    r.body = std::move(body);
    r.headers = std::move(headers);
    r.contentType = std::move(type);
    return r;
}

// Exact, case-sensitive comparison that stops at the first match; an empty list gives false.
bool Contains(const plat::TStringList& list, const std::string& s) {
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == s) return true;
    return false;
}

TEST_F(CrawlerMainTest, StartUrlAndInitScanDeriveSiteRootPathAndStartFolder) {
    struct Case {
        const char* url;
        bool treatAsDir;
        const char* scheme;
        const char* siteRoot;
        const char* startPath;
        const char* startDir;
    };
    const Case cases[] = {
        {"http://h:8080/a/b.htm", false, "http", "http://h:8080", "/a/b.htm", "http://h:8080/a/"},
        {"https://h", false, "https", "https://h", "/", "https://h/"},
        {"https://h:443/x/", false, "https", "https://h", "/x/", "https://h/x/"},
        {"http://h:80/p.asp?id=1", false, "http", "http://h", "/p.asp?id=1", "http://h/"},
        {"HTTP://h/a/b", false, "http", "http://h", "/a/b", "http://h/a/"},
        {"HTTP://h/a/b", true, "http", "http://h", "/a/b", "http://h/a/b/"},
        {"https://h:8443/", false, "https", "https://h:8443", "/", "https://h:8443/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A new folder and sink for each case, so that the first status checked below comes from
        // this case and not from an earlier one.
        testsupport::TempDir app;
        RecordingSink results;
        TCrawlerMain m(app.path() + "/", results);
        m.SetTreatAsDir(c.treatAsDir);
        m.SetStartUrl(c.url);
        EXPECT_EQ(c.scheme, m.Scheme);
        EXPECT_EQ(c.siteRoot, m.SiteRoot);
        EXPECT_EQ(std::string(c.siteRoot) + "/", m.RootPrefix);
        EXPECT_EQ(c.startPath, m.StartPath);
        // StartPathTail is the path without its leading slash, so for "/" it is empty.
        EXPECT_EQ(std::string(c.startPath).substr(1), m.StartPathTail);
        // InitScan must leave root and path as SetStartUrl derived them; the start folder is
        // checked after this call.
        m.InitScan();
        EXPECT_EQ(c.siteRoot, m.SiteRoot);
        EXPECT_EQ(c.startPath, m.StartPath);
        EXPECT_EQ(c.startDir, m.StartDir);
        ASSERT_FALSE(results.status.empty());
        // The extra parentheses keep the preprocessor from splitting the pair at its comma into
        // further macro arguments.
        EXPECT_EQ((std::pair<int, int>{0, 0}), results.status.front());
    }
    // Any other scheme is refused by both.
    TCrawlerMain m(App(), sink);
    for (const char* url : {"ftp://h/", "file:///c:/x.htm", "h/a.htm", ""}) {
        SCOPED_TRACE(url);
        try {
            m.SetStartUrl(url);
            // Reaching this line means nothing was thrown. The failure is recorded and the loop
            // goes on with the next address.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ("Url must start with either http: or https:", e.what());
        }
    }
    m.SetStartUrl("http://h/a.htm");
    // SetStartUrl would refuse this scheme itself, so a good address goes in first and the prefix
    // is then overwritten to reach the check inside InitScan.
    m.RootPrefix = "ftp://h/";
    try {
        m.InitScan();
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ("Url must start with either http: or https:", e.what());
    }
}

TEST_F(CrawlerMainTest, InitScanPreparesFilesFoldersQueueAndExclusions) {
    dir.write("scan.log", "old log\r\n");
    dir.write("~tmp/badlinks.dat", "old\r\n");
    dir.write("~tmp/crwltmp/old.anc", "#a#");
    dir.write("~tmp/crwltmp/sub/old2.anc", "#b#");
    TCrawlerMain m(App(), sink);
    m.Logging = true;
    m.QueueForValidation("http://h/left-over.htm");
    m.MarkCrawled("http://h/left-over.htm");
    m.ExcludedPrefixes.Add("/private/");
    m.ExcludedPrefixes.Add("");
    m.ExcludedPrefixes.Add("http://h/cgi-bin/");
    m.StopRequested = true;
    m.SetStartUrl("http://h/a/b.htm");
    m.InitScan();

    EXPECT_FALSE(m.StopRequested);
    EXPECT_FALSE(std::filesystem::exists(dir.file("~tmp/badlinks.dat")));
    EXPECT_EQ(dir.file("~tmp/badlinks.dat"), m.BadLinksFile);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("~tmp/crwltmp")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("~tmp/crwltmp")));
    EXPECT_FALSE(m.IsCrawled("http://h/left-over.htm"));
    EXPECT_EQ(0, m.LoadValQueue());
    EXPECT_EQ((std::vector<std::string>{"/private/", "", "http://h/cgi-bin/", "http://h/private/"}),
              m.ExcludedPrefixes.ToVector());

    const std::string log = Log();
    EXPECT_EQ(std::string::npos, log.find("old log"));
    EXPECT_TRUE(Logged("Inititializing..."));
    EXPECT_TRUE(Logged("Domain: http://h"));
    EXPECT_TRUE(Logged("Starting File: /a/b.htm"));
    // The log gives the count of the exclusions, not the list itself.
    EXPECT_TRUE(Logged("Excluded Directories: 4"));
    EXPECT_EQ(std::string::npos, Log().find("cgi-bin"));
    // Every line is the local date and time, " - " and the message.
    EXPECT_TRUE(std::regex_search(log, std::regex("^\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2}:\\d{2}.* - Inititializing\\.\\.\\.\r\n")))
        << log;
}

TEST_F(CrawlerMainTest, ABadLinksFileThatCannotBeDeletedGivesWayToAFreeName) {
    // A folder with something in it stands under the file's name, so deleting it as a file fails
    // without any need to change access rights.
    std::filesystem::create_directories(dir.file("~tmp/badlinks.dat/x"));
    TCrawlerMain m(App(), sink);
    m.SetStartUrl("http://h/");
    m.InitScan();
    // The number goes between the name and the extension, and the blocked name is left alone.
    EXPECT_EQ(dir.file("~tmp/badlinks1.dat"), m.BadLinksFile);
}

TEST_F(CrawlerMainTest, InitScanFailsWhenTheQueueDatabaseCannotBeMade) {
    // A plain file named syss keeps a folder of that name from being made, so the database below
    // it has no place to go.
    dir.write("syss", "a file where the folder belongs");
    TCrawlerMain m(App(), sink);
    m.SetStartUrl("http://h/");
    try {
        m.InitScan();
        ADD_FAILURE() << "set-up succeeded";
    } catch (const prowl::EQueueDbError& e) {
        // Position 0 means the message must start with this text; what follows the path is left
        // open.
        EXPECT_EQ(0, std::string(e.what()).find("Error Resetting Queue Database: " + dir.file("syss/sysmb.mdb")))
            << e.what();
    }
}

TEST_F(CrawlerMainTest, LoginFormActionResolvesAgainstTheStartPage) {
    struct Case {
        const char* action;
        const char* expected;
    };
    // Relative actions resolve against the folder /a/, so "../up.asp" becomes "/up.asp". An empty
    // or blank action means the start page itself, query included, while "?step=2" keeps the page
    // and replaces its query. A full address on another host is taken unchanged.
    const Case cases[] = {
        {"login.asp", "http://h/a/login.asp"},
        {"/auth/do.cgi", "http://h/auth/do.cgi"},
        {"../up.asp", "http://h/up.asp"},
        {"https://other/x", "https://other/x"},
        {"", "http://h/a/b.asp?p=1"},
        {"  ", "http://h/a/b.asp?p=1"},
        {"?step=2", "http://h/a/b.asp?step=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        testsupport::TempDir app;
        TCrawlerMain m(app.path() + "/", sink);
        // The form settings come before InitScan because that call works out FormActionUrl from
        // them and the start address.
        m.UseLoginForm = true;
        m.FormAction = c.action;
        m.SetStartUrl("http://h/a/b.asp?p=1");
        m.InitScan();
        EXPECT_EQ(c.expected, m.FormActionUrl);
    }
}

TEST_F(CrawlerMainTest, RobotsTxtGlobalRulesBecomeExclusions) {
    struct Case {
        const char* name;
        bool routed;
        std::string robots;
        std::vector<std::string> added;   // after the entries kept before robots.txt
        std::string log;                  // {site} stands for the site address
    };
    // In the first case a path gets a form with the site in front, and "tmp" gains the missing
    // slash on the way to "{site}/tmp". The empty Disallow adds nothing, "/PRIVATE" counts as a
    // repeat of "/private" despite its case, and the section for "bot" is ignored. The last
    // "{site}/private" is the form InitScan appends for an entry that starts with a slash. In the
    // second case "*bot" does not count as the global agent "*".
    const std::vector<Case> cases = {
        {"global section", true,
         "# comment\r\nUser-agent: *\r\nDisallow: /private\r\nDisallow:\r\nDisallow: tmp\r\n"
         "Disallow: /PRIVATE\r\nDisallow: {site}/full\r\nUser-agent: bot\r\nDisallow: /all\r\n",
         {"/private", "{site}/private", "tmp", "{site}/tmp", "{site}/full", "{site}/private"},
         "Added 2 New Directory exclusion(s) from the Robots.txt located at the Domain: {site}."},
        {"agent sections only", true, "User-agent: bot\nDisallow: /a\nUser-agent: *bot\nDisallow: /b\n", {},
         "Robots.txt located at the Domain: {site} has no global exclusions."},
        {"no robots.txt", false, "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        const std::string site = server.Origin();
        // The server's port is known once it runs, so the table holds {site} and the rules, the
        // expected entries and the log text are all filled in here.
        auto sub = [&](std::string s) { return plat::StringReplaceAll(s, "{site}", site); };
        if (c.routed) server.Route("/robots.txt", Answer(sub(c.robots), {}, "text/plain"));
        testsupport::TempDir app;
        TCrawlerMain m(app.path() + "/", sink);
        m.Logging = true;
        m.ReadRobots = true;
        // This entry is missing from each expected list below: with ReadRobots on, what was
        // excluded before InitScan is gone afterwards, even when the site has no robots.txt.
        m.ExcludedPrefixes.Add("/kept-before");
        m.SetStartUrl(site + "/dir/start.htm");
        m.InitScan();
        std::vector<std::string> expected;
        for (const auto& a : c.added) expected.push_back(sub(a));
        EXPECT_EQ(expected, m.ExcludedPrefixes.ToVector());
        const std::string log = std::filesystem::exists(app.file("scan.log")) ? app.read("scan.log") : "";
        EXPECT_NE(std::string::npos, log.find("Getting Robots.txt for Directory Exclusions"));
        if (!c.log.empty()) {
            EXPECT_NE(std::string::npos, log.find(" - " + sub(c.log) + "\r\n")) << log;
        }
        // A server without that route still answers, so the third case must not be logged as a
        // failed fetch.
        EXPECT_EQ(std::string::npos, log.find("Error Getting Robots.txt")) << log;
        // InitScan asks for the file once per scan, whatever the answer holds.
        EXPECT_EQ(1, server.RequestCount("/robots.txt"));
    }
}

TEST_F(CrawlerMainTest, RobotsTxtOfAnHttpsSiteOnItsOwnPort) {
    TestHttpServer server(testsupport::TlsCert::CaSigned);
    server.Route("/robots.txt", Answer("User-agent: *\nDisallow: /x/\n", {}, "text/plain"));
    TCrawlerMain m(App(), sink);
    // The server's certificate is signed by the test authority, so its CA file must be set before
    // InitScan makes the request.
    m.CAFile = testsupport::TestCaFile();
    m.Logging = true;
    m.ReadRobots = true;
    m.SetStartUrl(server.Url("/index.htm"));
    m.InitScan();
    ASSERT_EQ(1, server.RequestCount("/robots.txt"));
    // The port is not the default one for https and has to stay in the root; the exclusion checked
    // next is built on that root and would match no address of this site without it.
    EXPECT_EQ("https://127.0.0.1:" + plat::IntToStr(server.Port()), m.SiteRoot);
    EXPECT_TRUE(Contains(m.ExcludedPrefixes, m.SiteRoot + "/x/"));
    EXPECT_TRUE(Logged("Added 1 New Directory exclusion(s) from the Robots.txt located at the Domain: " + m.SiteRoot + "."));
}

TEST_F(CrawlerMainTest, UnreachableRobotsTxtIsLoggedAndTheScanGoesOn) {
    int port;
    {
        // The server is made to obtain a port number and closed at the end of the block, so that a
        // connection to that number then fails.
        TestHttpServer gone;
        port = gone.Port();
    }
    TCrawlerMain m(App(), sink);
    m.Logging = true;
    m.ReadRobots = true;
    m.Timeout = 5;
    m.SetClientTimeoutAndAgent(5, "test");
    m.SetStartUrl("http://127.0.0.1:" + plat::IntToStr(port) + "/");
    m.InitScan();
    // The log message has a fixed first line, and the error text starts on the next one with a
    // bracket.
    EXPECT_NE(std::string::npos, Log().find(" - Error Getting Robots.txt\r\n[")) << Log();
    // A failed fetch leaves the list empty and does not make InitScan throw.
    EXPECT_EQ(0, m.ExcludedPrefixes.Count());
}

TEST_F(CrawlerMainTest, LoginPostCarriesFieldsAndEnctypeAndItsSessionReachesTheJobs) {
    struct Case {
        const char* enctype;
        bool multipart;
    };
    // The second encoding has spaces around it, so the request is right only if the value is
    // trimmed before it is compared and sent.
    for (const Case& c : {Case{"application/x-www-form-urlencoded", false}, Case{" multipart/form-data ", true}}) {
        SCOPED_TRACE(c.enctype);
        TestHttpServer server;
        // The login answers with a cookie and a redirect, and the landing page sets a second
        // cookie. One post thus covers both a cookie taken from a redirect answer and one from the
        // final page.
        ScriptedResponse login;
        login.status = 302;
        login.location = "/home/welcome.htm";
        login.headers = {{"Set-Cookie", "sid=s3cret42; Path=/"}};
        server.Route("/login.cgi", login);
        server.Route("/home/welcome.htm",
                     Answer("<html><title>Hi</title><a href=\"next.htm\">n</a></html>", {{"Set-Cookie", "seen=v4lue9; Path=/"}}));
        server.Route("/member.htm", Answer("<html>members</html>"));

        testsupport::TempDir app;
        RecordingSink results;
        // The debug switch makes the crawler log response headers, which the cookie checks at the
        // end of the loop read.
        TCrawlerMain m(app.path() + "/", results, {"prowlscan", "-vtqdebug"});
        m.Logging = true;
        m.LevelCount = 1;
        m.UseLoginForm = true;
        m.FormAction = "../login.cgi";
        m.FormEnctype = c.enctype;
        m.FormFields.Add("user=bob");
        // The value holds "&", "=" and a space. The field must be split at its first "=" only,
        // giving the name "pass" and the value "a&b=c d".
        m.FormFields.Add("pass=a&b=c d");
        m.SetStartUrl(server.Url("/pub/index.htm"));
        m.InitScan();
        // From /pub/ the action "../login.cgi" leads to /login.cgi. A wrong address would make the
        // later checks meaningless, so the test stops here on a mismatch.
        ASSERT_EQ(server.Url("/login.cgi"), m.FormActionUrl);
        std::string error;
        m.PostLoginForm(m.FormActionUrl, error);
        EXPECT_EQ("", error);

        auto reqs = server.Requests();
        // Two requests are expected at least, the post and the fetch of the redirect target; the
        // check also guards the access to the first one.
        ASSERT_GE(reqs.size(), 2u);
        const auto& post = reqs[0];
        EXPECT_EQ("POST", post.method);
        EXPECT_EQ("/login.cgi", post.path);
        // Only the start is compared, because a multipart type is followed by its boundary.
        EXPECT_EQ(0, post.Header("Content-Type").find(plat::Trim(c.enctype))) << post.Header("Content-Type");
        if (c.multipart) {
            auto parts = post.formParts;
            // The parts are sorted first, so their order in the request does not matter here.
            std::sort(parts.begin(), parts.end());
            EXPECT_EQ((testsupport::HeaderList{{"pass", "a&b=c d"}, {"user", "bob"}}), parts);
        } else {
            // Inside the value "&" becomes %26, "=" becomes %3D and the space becomes "+", so they
            // cannot be read as separators between fields.
            EXPECT_EQ("user=bob&pass=a%26b%3Dc+d", post.body);
        }
        // The landing page of the redirect is the base of its links.
        EXPECT_EQ("HTTP/1.1 200 OK", m.StatusLine);
        EXPECT_EQ("Hi", m.Description);
        EXPECT_EQ((std::vector<std::string>{server.Url("/home/next.htm")}), results.Urls());

        // A job of the scan carries the session cookie the login set.
        auto* job = new prowl::TCrawlerThread;
        job->Url = server.Url("/member.htm");
        // The job gets the store the login filled; its own request to /member.htm sends the cookie
        // from there.
        job->CookieStore = m.CookieStore;
        job->Timeout = 10;
        job->OnTerminate = [job](plat::TThread*) { job->JobTerminated(); };
        job->Resume();
        // The limit of 15 seconds is above the job's own timeout of 10, so a job that hangs ends
        // in a failed check and not in a stalled run. Messages are processed while waiting so that
        // work posted to this thread can run.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!job->IsFinished() && std::chrono::steady_clock::now() < until) {
            plat::Application::ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(job->IsFinished());
        // The job is stopped before it is freed, and the pointer is not used after that.
        job->StopJob();
        job->FreeJob();
        auto last = server.LastRequest();
        EXPECT_EQ("/member.htm", last.path);
        // A search instead of an exact match, since the store may send the landing page's cookie
        // as well.
        EXPECT_NE(std::string::npos, last.Header("Cookie").find("sid=s3cret42")) << last.Header("Cookie");

        // The debug log shows the headers with the cookie's value hidden.
        const std::string log = app.read("scan.log");
        EXPECT_NE(std::string::npos, log.find(" - Set-Cookie=seen=***; Path=/\r\n")) << log;
        EXPECT_EQ(std::string::npos, log.find("v4lue9"));
        EXPECT_EQ(std::string::npos, log.find("s3cret42"));
    }
}

TEST_F(CrawlerMainTest, StartPageRedirectsFollowTheRedirectPolicy) {
    struct Case {
        const char* name;
        const char* target;   // {origin} for the server, {other} for the same server by another name
        bool stayOnSite, stayInStartDir;
        const char* excluded;
        bool allowed;
    };
    const Case cases[] = {
        {"inside the start folder", "{origin}/a/moved/page.htm", true, true, "", true},
        {"off the site, not held to it", "{other}/a/moved/page.htm", false, false, "", true},
        {"off the site", "{other}/a/moved/page.htm", true, false, "", false},
        {"outside the start folder", "{origin}/b/page.htm", true, true, "", false},
        {"into an excluded folder", "{origin}/a/moved/page.htm", false, false, "/a/moved/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server;
        auto sub = [&](std::string s) {
            s = plat::StringReplaceAll(s, "{origin}", server.Origin());
            return plat::StringReplaceAll(s, "{other}", "http://localhost:" + plat::IntToStr(server.Port()));
        };
        const std::string target = sub(c.target);
        ScriptedResponse moved;
        moved.location = target;
        server.Route("/a/index.htm", moved);
        server.Route(target.substr(target.find('/', 8)),
                     Answer("<html><a href=\"rel.htm\">r</a><img src=\"/i.gif\"></html>"));

        testsupport::TempDir app;
        RecordingSink results;
        TCrawlerMain m(app.path() + "/", results, {"-vtqdebug"});
        m.Logging = true;
        m.LevelCount = 1;
        m.ReportAllUrls = true;
        m.SetStayInDomain(c.stayOnSite);
        m.SetStayInStartDir(c.stayInStartDir);
        // An empty text in the table means no exclusion and is not added to the list.
        if (*c.excluded) m.ExcludedPrefixes.Add(c.excluded);
        const std::string start = server.Url("/a/index.htm");
        m.SetStartUrl(start);
        m.InitScan();
        std::string error;
        m.GetStartPage(start, error);
        const std::string log = app.read("scan.log");
        // The redirect and its target are recorded whether or not the target may be crawled.
        EXPECT_TRUE(m.Redirected);
        EXPECT_EQ(target, m.RedirectTarget);
        EXPECT_NE(std::string::npos, log.find(" - Request being automatically redirected to: " + target + "\r\n"));
        // Up to and including the last slash, so that a relative link can be appended directly.
        const std::string targetDir = target.substr(0, target.rfind('/') + 1);
        if (c.allowed) {
            EXPECT_EQ("", error);
            EXPECT_EQ(target, m.BaseUrl);
            EXPECT_EQ("HTTP/1.1 200 OK", m.StatusLine);
            // Links resolve against the target of the redirect and not the start page. "rel.htm"
            // lands in the target's folder and "/i.gif" at the root of the target's host, which is
            // localhost in the second case.
            EXPECT_EQ((std::vector<std::string>{targetDir + "rel.htm", target.substr(0, target.find('/', 8)) + "/i.gif"}),
                      results.Urls());
            EXPECT_FALSE(std::filesystem::exists(app.file("~tmp/badlinks.dat")));
        } else {
            const std::string text = "Request Redirected to a URL that is not allowed to be crawled: " + target;
            EXPECT_EQ(text, error);
            // The server sent no such status line; the crawler puts this text in its place when it
            // refuses a target.
            EXPECT_EQ("HTTP/1.1 303 Request Redirected to excluded URL: " + target, m.StatusLine);
            EXPECT_TRUE(results.found.empty());
            // A bad-links line is the address asked for, the separator and the reason. It names
            // the start page, not the refused target.
            EXPECT_EQ(start + "<|>" + text + "\r\n", app.read("~tmp/badlinks.dat"));
            EXPECT_NE(std::string::npos, log.find(" - ** Error Crawling: " + start + "\r\n" + text + "\r\n")) << log;
        }
    }
}

TEST_F(CrawlerMainTest, StartPageLinksAreReportedAndQueuedByKind) {
    TestHttpServer server;
    server.Route("/s/index.htm",
                 Answer(
                                  "<html><title>Start</title><a name=\"top\"></a>"
                                  "<a href=\"a.htm\">a</a><a href=\"a.htm\">again</a>"
                                  "<img src=\"b.gif\"><a href=\"mailto:me@example.org?subject=x\">m</a>"
                                  "<a href=\"http://elsewhere.example/x.htm\">off</a></html>",
                        {{"X-Extra", "1"}}));
    TCrawlerMain m(App(), sink);
    m.LevelCount = 2;
    m.ValBookmarks = true;
    m.SetReportAllUrls(true);
    m.SetStayInDomain(true);
    const std::string start = server.Url("/s/index.htm");
    m.SetStartUrl(start);
    m.InitScan();
    m.CurrentPage = start;
    std::string error;
    m.GetStartPage(start, error);
    ASSERT_EQ("", error);
    EXPECT_EQ("Start", m.Description);
    EXPECT_EQ((std::vector<std::string>{"top"}), m.PageAnchors.ToVector());
    EXPECT_TRUE(Contains(m.PageHeaders, "X-Extra=1"));

    const std::string host = "127.0.0.1:" + plat::IntToStr(server.Port());
    std::vector<std::string> rows;
    // Joining each record into one string makes a failed comparison print the whole row.
    for (const auto& f : sink.found) rows.push_back(f.kind + " " + f.url + " " + f.host + " " + f.ext + " " + f.fileName + " " + f.referrer);
    // The repeated link is reported twice. For the mail link the host is the part after "@", the
    // extension field holds the name before it, and the file name keeps the address with its
    // query.
    EXPECT_EQ((std::vector<std::string>{
                  "htm " + server.Url("/s/a.htm") + " " + host + " .htm a.htm " + start,
                  "htm " + server.Url("/s/a.htm") + " " + host + " .htm a.htm " + start,
                  "img " + server.Url("/s/b.gif") + " " + host + " .gif b.gif " + start,
                  "mail mailto:me@example.org?subject=x example.org me me@example.org?subject=x " + start,
                  "htm http://elsewhere.example/x.htm elsewhere.example .htm x.htm " + start,
              }),
              rows);
    // Pages of the crawl scope wait in the crawl list (once); checks go to the queue with
    // their markers, the page off the site among them.
    EXPECT_EQ((std::vector<std::string>{server.Url("/s/a.htm")}), m.CrawlList.ToVector());
    // This call fills ValidationList, so it has to come before the list is compared. The page in
    // the crawl list is not queued again, and plain pages carry no marker while images and mail
    // links do.
    ASSERT_EQ(3, m.LoadValQueue());
    EXPECT_EQ((std::vector<std::string>{server.Url("/s/b.gif") + "<|img|>", "mailto:me@example.org?subject=x<|mail|>",
                                        "http://elsewhere.example/x.htm"}),
              m.ValidationList.ToVector());
}

TEST_F(CrawlerMainTest, AFailedStartPageFetchIsLoggedAndWrittenToTheBadLinksFile) {
    int port;
    {
        TestHttpServer gone;
        port = gone.Port();
    }
    TCrawlerMain m(App(), sink);
    m.Logging = true;
    const std::string start = "http://127.0.0.1:" + plat::IntToStr(port) + "/x.htm";
    m.SetStartUrl(start);
    m.InitScan();
    std::string error;
    m.GetStartPage(start, error);
    // The later checks build their expected text from this error, so the test ends here if the
    // fetch did not fail in the expected form.
    ASSERT_EQ(0, error.find("[")) << error;
    EXPECT_EQ(start + "<|>" + error + "\r\n", dir.read("~tmp/badlinks.dat"));
    EXPECT_TRUE(Logged("** Error Crawling: " + start + "\r\n" + error));

    // A failed login post writes no bad-links line.
    std::filesystem::remove(dir.file("~tmp/badlinks.dat"));
    m.PostLoginForm(start, error);
    EXPECT_EQ(0, error.find("["));
    EXPECT_FALSE(std::filesystem::exists(dir.file("~tmp/badlinks.dat")));
}

TEST_F(CrawlerMainTest, StopScanKeepsTheStartPageUnfetchedUntilTheNextInitScan) {
    TestHttpServer server;
    server.Route("/", Answer("<a href=\"x.htm\">x</a>"));
    TCrawlerMain m(App(), sink);
    m.LevelCount = 1;
    m.SetStartUrl(server.Url("/"));
    // The stop comes before any fetch, and both calls below must then return without contacting
    // the server.
    m.StopScan();
    std::string error;
    m.GetStartPage(server.Url("/"), error);
    m.PostLoginForm(server.Url("/"), error);
    EXPECT_EQ(0, server.RequestCount());
    m.InitScan();
    m.GetStartPage(server.Url("/"), error);
    EXPECT_EQ("", error);
    // The total over all paths is 1: the start page is fetched, while its link to x.htm is not
    // followed by GetStartPage.
    EXPECT_EQ(1, server.RequestCount());
}

TEST_F(CrawlerMainTest, ScanLogOnlyWithLoggingAndDebugOnlyFromTheExactSwitch) {
    struct Case {
        std::vector<std::string> args;
        bool debug;
    };
    // The switch may stand at any position and is compared whole and case-sensitively after
    // surrounding blanks are trimmed. A longer word, upper case or a missing dash leaves debug
    // off.
    const Case cases[] = {
        {{"prowlscan", "-vtqdebug"}, true},
        {{" -vtqdebug\t"}, true},
        {{"-VTQDEBUG"}, false},
        {{"-vtqdebugx"}, false},
        {{"vtqdebug"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.debug, prowl::HasDebugSwitch(c.args)) << (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(c.debug, TCrawlerMain(App(), sink, c.args).Debug);
    }
    TCrawlerMain m(App(), sink, {"-vtqdebug"});
    m.LogMsg("not written");
    // Debug is on here but Logging is not, so neither a message nor a header may create the log
    // file.
    m.grabber2Header("Server", "x");
    EXPECT_FALSE(std::filesystem::exists(dir.file("scan.log")));
    m.Logging = true;
    m.LogMsg("written");
    EXPECT_TRUE(Logged("written"));

    // An empty file name is ignored, and a file in a folder that does not exist loses the line
    // without an exception.
    TCrawlerMain::AppendLineToFile("", "nothing");
    TCrawlerMain::AppendLineToFile(dir.file("lines.txt"), "one");
    TCrawlerMain::AppendLineToFile(dir.file("lines.txt"), "two");
    TCrawlerMain::AppendLineToFile(dir.file("no/such/folder/x.txt"), "lost");
    EXPECT_EQ("one\r\ntwo\r\n", dir.read("lines.txt"));
}

TEST_F(CrawlerMainTest, UrlFileNameAndExtension) {
    struct Case {
        const char* url;
        bool treatAsDir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"http://h/a/b.htm?x=1", false, "b.htm?x=1", ".htm"},
        {"http://h/a/", false, "", ""},
        {"http://h/a/b", false, "b", ""},
        {"http://h/a/b", true, "", ""},
        {"http://h/a/b.cfm;$sid$=1", false, "b.cfm;$sid$=1", ".cfm"},
        {"http://h/a/b.cfm;$sid$=1", true, "b.cfm;$sid$=1", ".cfm"},
        {"http://h/a/B.GIF ", false, "B.GIF ", ".gif"},
        {"http://h/p?u=/x/y.htm", false, "p?u=/x/y.htm", ""},
        {"nohost", false, "nohost", ""},
        {"http://h/a/F.HTM;$sid$=1 ", true, "F.HTM;$sid$=1 ", ".htm"},
        {"http://h/a/ .X ?q=.y", false, " .X ?q=.y", ".x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        TCrawlerMain m(App(), sink);
        m.SetTreatAsDir(c.treatAsDir);
        std::string name, ext;
        m.UrlFileName(c.url, name);
        m.UrlFileExt(c.url, ext);
        EXPECT_EQ(c.name, name);
        EXPECT_EQ(c.ext, ext);
    }
}

}  // namespace
