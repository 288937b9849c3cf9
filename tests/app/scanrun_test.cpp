// Whole scans against a site served on 127.0.0.1: the run loop with real fetch jobs, the real
// queue database and the real result list, driven as the headless scan tool drives them. A
// generated site whose links are known checks every row and one request per URL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <random>
#include <map>
#include <deque>
#include <string>
#include <vector>

#include "app/headlessscan.h"
#include "app/resultlist.h"
#include "app/resultsfile.h"
#include "app/scansettings.h"
#include "crawl/CrawlerMainf.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "tests/app/stoppingresults.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

namespace {

using prowl::TResultList;
using testsupport::ScriptedResponse;

// Status, type and delay cover plain answers. Redirects and cookies need the location and headers
// fields, which the login pages set themselves.
ScriptedResponse Resp(int status, const std::string& body, const std::string& type = "text/html", int delayMs = 0) {
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    r.delayMs = delayMs;
    return r;
}
ScriptedResponse Page(const std::string& body) { return Resp(200, body); }

class ScanRun : public ::testing::Test {
protected:
    // Pointing the configuration folder at a temporary one keeps a scan from reading or changing
    // the settings of whoever runs the tests. The running thread is then named as the UI thread,
    // since no window does it.
    ScanRun() {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        plat::Application::SetUiThread();
    }
    // The trailing slash matters, because the folder is handed on as a prefix for file names.
    std::string Folder() const { return app.path() + "/"; }

    prowl::TScanSummary Scan(int levels, int jobs, std::vector<std::pair<std::string, std::string>> sets = {},
                             const std::string& formData = "", const std::string& start = "/") {
        prowl::TScanOptions o;
        o.Url = srv.Url(start);
        o.Levels = levels;
        o.Jobs = jobs;
        o.Performance = 0;
        o.Pacing = false;
        o.Sets = std::move(sets);
        o.FormDataFile = formData;
        return prowl::RunHeadlessScan(o, Folder(), results);
    }
    int Row(const std::string& path) const { return results.FindUrl(srv.Url(path)); }
    std::string Sub(const std::string& path, int index) const { return std::string(results.SubItem(Row(path), index)); }
    std::string Status(const std::string& path) const { return Sub(path, prowl::siStatus); }
    std::string Description(const std::string& path) const { return Sub(path, prowl::siDescription); }
    std::vector<std::string> Referrers(const std::string& url) const {
        const int r = results.FindUrl(url);
        if (r < 0) return {};
        const auto& subs = results.Items(r).SubItems;
        std::vector<std::string> refs;
        for (size_t k = prowl::siFirstReferrer; k < subs.size(); ++k)
            if (!plat::Trim(subs[k]).empty()) refs.push_back(subs[k]);   // a row without referrer keeps a blank
        return refs;
    }
    std::string Method(const std::string& path) const {
        std::string methods;
        for (const auto& q : srv.Requests())
            if (q.path == path) methods += (methods.empty() ? "" : ",") + q.method;
        return methods;
    }

    // The order is needed: Folder() reads app while the result list is being built, so app has to
    // exist first, and it is removed only after the list is gone.
    testsupport::TempDir app, config;
    testsupport::TestHttpServer srv;
    TResultList results{Folder()};
};

// The start page links a page, an image, a mail address and a file on the local disk; the
// page links one more page. Each level count gives its own rows and requests.
TEST_F(ScanRun, LevelsGiveTheirRowsAndRequests) {
    srv.Route("/", Page("<html><head><title>Home</title></head><body><a href=\"a.htm\">A</a>"
                        "<img src=\"b.gif\"><a href=\"mailto:me@example.org?subject=hi\">m</a>"
                        "<a href=\"file:///c:/x.htm\">f</a></body></html>"));
    srv.Route("/a.htm", Page("<title>Page A</title><a href=\"c.htm\">C</a>"));
    srv.Route("/b.gif", Resp(200, "GIF89a", "image/gif"));
    srv.Route("/c.htm", Page("<title>Page C</title><a href=\"d.htm\">D</a>"));
    const std::string mail = "mailto:me@example.org?subject=hi", file = "file:///c:/x.htm";

    // Rows add up by level: the start page alone is 1, its four links make 5, and c.htm makes 6. A
    // page on the last level is fetched and gets its title, but its new links bring no rows, so
    // d.htm never appears. Pages are read with GET, the image only asked for with HEAD.
    struct Case {
        int levels;
        int rows;
        std::string aStatus, aDesc, aMethod, cStatus, cDesc, gifMethod;
    } cases[] = {
        {0, 1, "", "", "", "", "", ""},
        {1, 5, "OK", "Page A", "GET", "", "", "HEAD"},
        {2, 6, "OK", "Page A", "GET", "OK", "Page C", "HEAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("levels " + std::to_string(c.levels));
        results.Clear();
        // The server logs requests for its whole life, so each case looks only at those sent after
        // this point.
        const int before = srv.RequestCount();
        const auto s = Scan(c.levels, 9);
        ASSERT_TRUE(s.Completed) << s.Error;
        EXPECT_EQ(results.Count(), c.rows);
        EXPECT_EQ(Status("/"), "OK");
        EXPECT_EQ(Description("/"), "Home");
        EXPECT_EQ(Status("/a.htm"), c.aStatus);
        EXPECT_EQ(Description("/a.htm"), c.levels ? c.aDesc : "");
        EXPECT_EQ(Status("/c.htm"), c.cStatus);
        EXPECT_EQ(Description("/c.htm"), c.cDesc);
        EXPECT_EQ(Row("/d.htm"), -1);
        if (c.levels > 0) {
            // Neither link can be fetched over HTTP, yet both must end with a status: the mail
            // link as not applicable, the local file as an error with its own description.
            EXPECT_EQ(results.SubItem(results.FindUrl(mail), prowl::siStatus), "N/A");
            EXPECT_EQ(results.SubItem(results.FindUrl(file), prowl::siStatus), "Error");
            EXPECT_EQ(results.SubItem(results.FindUrl(file), prowl::siDescription), "Links to Local File System");
            EXPECT_EQ(Status("/b.gif"), "OK");
            EXPECT_EQ(Description("/b.gif"), "Image");
        } else {
            EXPECT_EQ(results.FindUrl(mail), -1);
        }
        std::vector<std::string> paths, methods;
        const auto sent = srv.Requests();
        for (size_t k = static_cast<size_t>(before); k < sent.size(); ++k) {
            paths.push_back(sent[k].path);
            if (sent[k].path == "/a.htm" || sent[k].path == "/b.gif") methods.push_back(sent[k].path + " " + sent[k].method);
        }
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/"), 1);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/c.htm"), c.levels >= 2 ? 1 : 0);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/d.htm"), 0);
        // Several jobs run at once, so the order in which the page and the image were requested is
        // not fixed.
        std::sort(methods.begin(), methods.end());
        const std::vector<std::string> expected =
            c.levels ? std::vector<std::string>{"/a.htm " + c.aMethod, "/b.gif " + c.gifMethod} : std::vector<std::string>{};
        EXPECT_EQ(methods, expected);
        // Links found on the last level must be checked too, not merely listed.
        for (int r = 0; r < results.Count(); ++r) EXPECT_NE(results.SubItem(r, prowl::siStatus), "Unread") << r;
    }
}

TEST_F(ScanRun, OneUrlFromThreePagesIsOneRowWithThreeReferrersAndOneRequest) {
    srv.Route("/", Page("<a href=\"p1.htm\">1</a><a href=\"p2.htm\">2</a><a href=\"p3.htm\">3</a>"));
    for (const char* p : {"/p1.htm", "/p2.htm", "/p3.htm"}) srv.Route(p, Page("<a href=\"shared.htm\">s</a>"));
    srv.Route("/shared.htm", Page("<title>Shared</title>"));
    const auto s = Scan(2, 9);
    ASSERT_TRUE(s.Completed) << s.Error;
    int rows = 0;
    // Counts by walking all rows, because a lookup by URL returns just one row and would hide a
    // duplicate.
    for (int r = 0; r < results.Count(); ++r) rows += results.Items(r).Caption == srv.Url("/shared.htm");
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(Status("/shared.htm"), "OK");
    auto refs = Referrers(srv.Url("/shared.htm"));
    // The three pages are fetched side by side, so their links can arrive in any order.
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::string>{srv.Url("/p1.htm") + "<|>", srv.Url("/p2.htm") + "<|>",
                                              srv.Url("/p3.htm") + "<|>"}));
    EXPECT_EQ(Sub("/shared.htm", prowl::siLinksIn), "3");
    EXPECT_EQ(srv.RequestCount("/shared.htm"), 1);
}

// At the last crawl level a link back to an already crawled page still counts as a referrer.
TEST_F(ScanRun, LinkBackToACrawledPageAtTheLastLevelAddsItsReferrer) {
    srv.Route("/", Page("<title>Home</title><a href=\"a.htm\">A</a>"));
    srv.Route("/a.htm", Page("<a href=\"/\">home</a><a href=\"b.htm\">B</a>"));
    srv.Route("/b.htm", Page("<title>B</title>"));
    // With two levels a.htm is read on the first and its links are handled on the second, so the
    // link home arrives when no deeper level follows.
    const auto s = Scan(2, 2);
    ASSERT_TRUE(s.Completed) << s.Error;
    // The start page is entered without a referrer, so this entry can come only from the link on
    // a.htm. The row is updated without a second request for the page.
    EXPECT_EQ(Referrers(srv.Url("/")), std::vector<std::string>{srv.Url("/a.htm") + "<|>"});
    EXPECT_EQ(srv.RequestCount("/"), 1);
    EXPECT_EQ(Status("/b.htm"), "OK");
}

TEST_F(ScanRun, NoMoreJobsThanAskedAndEveryResultStored) {
    std::string links;
    for (int i = 0; i < 10; ++i) {
        const std::string p = "/slow" + std::to_string(i) + ".htm";
        links += "<a href=\"" + p + "\">x</a>";
        // The delay keeps answers pending long enough for jobs to overlap. With instant answers
        // the limit might never be reached and the check below would say little.
        srv.Route(p, Resp(200, "<title>Slow " + std::to_string(i) + "</title>", "text/html", 120));
    }
    srv.Route("/", Page(links));
    const auto s = Scan(1, 3);
    ASSERT_TRUE(s.Completed) << s.Error;
    // Equality tests both sides: more than 3 would break the limit, fewer would mean that the
    // slots are not being used.
    EXPECT_EQ(srv.MaxConcurrent(), 3);
    EXPECT_EQ(results.Count(), 11);
    for (int i = 0; i < 10; ++i) {
        const std::string p = "/slow" + std::to_string(i) + ".htm";
        EXPECT_EQ(Status(p), "OK") << p;
        EXPECT_EQ(Description(p), "Slow " + std::to_string(i)) << p;
    }
}

TEST_F(ScanRun, BookmarksFoundNotFoundAndFoundAgainOnASecondPage) {
    srv.Route("/", Page("<a href=\"p.htm\">p</a><a href=\"q.htm\">q</a>"));
    // The page defines s and t and links to s and u, so one of its own links has a target and the
    // other has none. Page q repeats the link to s and must add a referrer to that row, not a
    // second row.
    srv.Route("/p.htm", Page("<title>P</title><a name=\"s\"></a><a name=\"t\"></a>"
                             "<a href=\"p.htm#s\">s</a><a href=\"p.htm#u\">u</a>"));
    srv.Route("/q.htm", Page("<title>Q</title><a href=\"p.htm#s\">s again</a>"));
    const auto s = Scan(2, 4, {{"ValBookmarks", "1"}});
    ASSERT_TRUE(s.Completed) << s.Error;
    EXPECT_EQ(Status("/p.htm#s"), "OK");
    EXPECT_EQ(Description("/p.htm#s"), "Bookmark Found");
    EXPECT_EQ(Sub("/p.htm#s", prowl::siKind), "bkmrk");
    auto refs = Referrers(srv.Url("/p.htm#s"));
    // Which page reports the bookmark first depends on the timing of the jobs, so the referrers
    // are sorted before they are compared.
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<std::string>{srv.Url("/p.htm") + "<|>", srv.Url("/q.htm") + "<|>"}));
    EXPECT_EQ(Status("/p.htm#u"), "Failed");
    EXPECT_EQ(Description("/p.htm#u"), "Bookmark Not Found");
    EXPECT_EQ(srv.RequestCount("/p.htm"), 1);   // a bookmark is checked against the anchors, not fetched
    // The override went to a private copy of the settings, which is gone.
    const std::string registry = config.file("QNBK/registry");
    EXPECT_TRUE(!plat::FileExists(registry) || config.read("QNBK/registry").find("ValBookmarks") == std::string::npos);
    EXPECT_FALSE(plat::FileExists(app.file("~tmp/scan-registry." + std::to_string(::getpid()))));

    // Without the setting no bookmark row is made.
    results.Clear();
    // This run fetches p.htm again, so the check for a single request has to stand before it.
    const auto off = Scan(2, 4);
    ASSERT_TRUE(off.Completed) << off.Error;
    EXPECT_EQ(Row("/p.htm#s"), -1);
    EXPECT_EQ(Status("/p.htm"), "OK");
}

TEST_F(ScanRun, StartPageThatFailsEndsTheScan) {
    srv.Route("/", Resp(404, "<a href=\"a.htm\">a</a>"));
    srv.Route("/a.htm", Page("<title>A</title>"));
    const auto s = Scan(3, 4);
    // A start page that fails is a result, not a failure of the run: the scan counts as completed
    // and the 404 shows in the row.
    ASSERT_TRUE(s.Completed) << s.Error;
    EXPECT_EQ(Status("/"), "404");
    EXPECT_EQ(Description("/"), "Not Found");
    EXPECT_EQ(Status("/a.htm"), "Unread");   // reported from the body, never checked
    // The link on the error page got a row, but no request followed, although three levels were
    // allowed.
    EXPECT_EQ(srv.RequestCount(), 1);
}

// Pages behind a login: a session cookie from posting the form, else a redirect to the form.
class LoginSite : public ScanRun {
protected:
    LoginSite() {
        // The form page itself links to the secret page, so a crawl that never logs in still
        // reaches that URL and shows what it gets there.
        const std::string form = "<title>Please log in</title><form name=\"f\" action=\"login.asp\" method=\"post\">"
                                 "<input name=\"user\"><input type=\"password\" name=\"pass\"></form>"
                                 "<a href=\"secret.htm\">secret</a>";
        srv.Route("/start.htm", Page(form));
        // Accepts the login only when the body carries both fields, with the exclamation mark sent
        // as %21, so the value from the form data file must be encoded before posting. Success
        // sets the cookie and leads to the welcome page, anything else leads back to the form.
        srv.Route("/login.asp", [](const testsupport::RecordedRequest& q) {
            ScriptedResponse r;
            if (q.method == "POST" && q.body.find("user=bob") != std::string::npos &&
                q.body.find("pass=pw%21") != std::string::npos) {
                r.headers = {{"Set-Cookie", "sid=ok123; Path=/"}};
                r.location = "/welcome.htm";
            } else {
                r.location = "/start.htm";
            }
            return r;
        });
        // Builds a handler that serves the page only if the request carries the session cookie.
        // The text is captured by value because the handler is called long after this function has
        // returned.
        auto guarded = [](std::string body) {
            return [body](const testsupport::RecordedRequest& q) {
                if (q.Header("Cookie").find("sid=ok123") != std::string::npos) return Page(body);
                ScriptedResponse r;
                r.location = "/start.htm";
                return r;
            };
        };
        srv.Route("/welcome.htm", guarded("<title>Welcome</title><a href=\"secret.htm\">secret</a>"));
        srv.Route("/secret.htm", guarded("<title>Secret Page</title>"));
    }
    // The form address is the start page of the scan that uses the file, and a scan that starts
    // elsewhere is refused. The port is known only at run time, so the file is written anew for
    // each test.
    std::string FormData() {
        return app.write("form.xml",
                         "<?xml version=\"1.0\"?>\r\n<OstrivelFormData>\r\n<FormURL>\r\n" + srv.Url("/start.htm") +
                             "\r\n</FormURL>\r\n<FormHeader name=\"f\" action=\"login.asp\" method=\"post\" enctype=\"\" />\r\n"
                             "<FormData>\r\n<FormField  name=\"user\" type=\"Text\" value=\"bob\" />\r\n"
                             "<FormField  name=\"pass\" type=\"Text\" value=\"pw!\" />\r\n</FormData>\r\n"
                             "</OstrivelFormData>\r\n");
    }
};

TEST_F(LoginSite, FormDataFileLogsInBeforeTheCrawl) {
    const auto s = Scan(1, 3, {}, FormData(), "/start.htm");
    ASSERT_TRUE(s.Completed) << s.Error;
    // Exactly one request, a POST: the crawl does not visit the form's target again as an ordinary
    // link.
    EXPECT_EQ(Method("/login.asp"), "POST");
    EXPECT_EQ(Status("/secret.htm"), "OK");
    EXPECT_EQ(Description("/secret.htm"), "Secret Page");
    // The link stands on the welcome page, but that page was reached by the redirect from
    // login.asp. Its links are booked under the address that was requested, not the one that
    // answered.
    EXPECT_EQ(Referrers(srv.Url("/secret.htm")), std::vector<std::string>{srv.Url("/login.asp") + "<|>"});
}

TEST_F(LoginSite, WithoutTheFormThePagesShowTheLoginRedirect) {
    const auto s = Scan(1, 3, {}, "", "/start.htm");
    ASSERT_TRUE(s.Completed) << s.Error;
    EXPECT_EQ(srv.RequestCount("/login.asp"), 0);
    // The redirect is followed, so the row of the secret page carries the title of the form it
    // ended on.
    EXPECT_EQ(Description("/secret.htm"), "Please log in");
    EXPECT_EQ(srv.Requests().back().Header("Cookie"), "");
}

TEST_F(LoginSite, FormDataOfAnotherPageIsRefused) {
    const std::string file = FormData();
    // The file belongs to /start.htm while the scan starts at /welcome.htm. The mismatch must be
    // found before anything is sent, and the error has to name the file.
    const auto s = Scan(1, 3, {}, file, "/welcome.htm");
    EXPECT_FALSE(s.Completed);
    EXPECT_NE(s.Error.find(file), std::string::npos) << s.Error;
    EXPECT_EQ(srv.RequestCount(), 0);
}

TEST_F(ScanRun, StopSendsNoFurtherRequestAndEndsQuickly) {
    std::string links;
    for (int i = 0; i < 30; ++i) {
        const std::string p = "/s" + std::to_string(i) + ".htm";
        links += "<a href=\"" + p + "\">x</a>";
        srv.Route(p, Resp(200, "<title>S</title>", "text/html", i < 2 ? 0 : 3000));
    }
    srv.Route("/", Page(links));
    testsupport::StoppingResults rows(Folder());
    prowl::TCrawlerMain ctl(Folder(), rows);
    rows.Controller = &ctl;
    rows.StopAfter = 3;   // the start page and the two quick pages
    testsupport::RunWithoutPause(ctl, srv.Url("/"), 2, 3);
    const auto end = std::chrono::steady_clock::now();
    ASSERT_EQ(rows.Seen, 3);
    const int sent = srv.RequestCount();
    EXPECT_LE(sent, 1 + 2 + 3);   // the start page, the quick pages, at most one job per slot
    EXPECT_LT(std::chrono::duration<double>(end - rows.StoppedAt).count(), 2.0);
    EXPECT_EQ(srv.RequestCount(), sent);
    EXPECT_EQ(ctl.JobList.Count(), 0);
    // The queue database was emptied for the next scan.
    EXPECT_EQ(ctl.LoadValQueue(), 0);
}

TEST_F(ScanRun, NegativePauseEndsTheRunWithAnError) {
    srv.Route("/", Page("<a href=\"a.htm\">a</a>"));
    prowl::TScanOptions o;
    o.Url = srv.Url("/");
    o.Levels = 2;
    // Set directly in the options, because the argument parser refuses a negative value. The run
    // has to catch it on its own.
    o.Performance = -1;
    o.Pacing = false;
    const auto s = prowl::RunHeadlessScan(o, Folder(), results);
    EXPECT_FALSE(s.Completed);
    EXPECT_NE(s.Error.find("performance"), std::string::npos) << s.Error;
    // The error must strike before the first page below the start is requested.
    EXPECT_EQ(srv.RequestCount("/a.htm"), 0);
}

TEST(ScanArgs, ParsesTheToolsOptions) {
    const auto o = prowl::ParseScanArgs({"http://127.0.0.1:9/", "--levels", "5", "--jobs", "9", "--performance", "0",
                                         "--pacing", "off", "--set", "ValBookmarks=1", "--set", "A=b=c",
                                         "--form-data", "f.xml", "--results", "r.txt", "--report", "r.htm",
                                         "--site-map", "m.htm"});
    EXPECT_EQ(o.Url, "http://127.0.0.1:9/");
    EXPECT_EQ(o.Levels, 5);
    EXPECT_EQ(o.Jobs, 9);
    EXPECT_EQ(o.Performance, 0);
    EXPECT_EQ(o.Pacing, false);
    EXPECT_EQ(o.Sets, (std::vector<std::pair<std::string, std::string>>{{"ValBookmarks", "1"}, {"A", "b=c"}}));
    EXPECT_EQ(o.FormDataFile, "f.xml");
    EXPECT_EQ(o.ResultsFile, "r.txt");
    EXPECT_EQ(o.ReportFile, "r.htm");
    EXPECT_EQ(o.SiteMapFile, "m.htm");
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {}, {"u", "--jobs", "10"}, {"u", "--jobs", "0"}, {"u", "--levels"}, {"u", "--pacing", "yes"},
             {"u", "--set", "=1"}, {"u", "--bogus"}, {"u", "v"}, {"u", "--performance", "-1"}}) {
        EXPECT_THROW(prowl::ParseScanArgs(bad), prowl::EScanArgsError) << (bad.empty() ? "" : bad.back());
    }
}

TEST_F(ScanRun, ResultsFileHasOneLinePerRow) {
    srv.Route("/", Page("<title>Home, \"quoted\"</title><a href=\"a.htm\">a</a>"));
    srv.Route("/a.htm", Page("<title>A</title>"));
    prowl::TScanOptions o;
    o.Url = srv.Url("/");
    o.Performance = 0;
    o.ResultsFile = app.file("out.results");
    const auto s = prowl::RunHeadlessScan(o, Folder(), results);
    ASSERT_TRUE(s.Completed) << s.Error;
    EXPECT_EQ(s.Rows, 2);
    const std::string text = app.read("out.results");
    EXPECT_EQ(text, prowl::ResultsFileText(results));
    const std::string first = text.substr(0, text.find("\r\n"));
    EXPECT_EQ(first.substr(0, first.find("<||>")), srv.Url("/"));
    EXPECT_EQ(plat::SplitCommaText(first.substr(first.find("<||>") + 4)), results.Items(0).SubItems);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(ScanRun, ReportOfTheScanWithTheStoredGrouping) {
    srv.Route("/", Page("<title>Home</title><a href=\"a.htm\">a</a><a href=\"gone.htm\">g</a>"));
    srv.Route("/a.htm", Page("<title>A</title>"));
    prowl::TScanOptions o;
    o.Url = srv.Url("/");
    o.Performance = 0;
    o.Sets = {{"RptGroupResultsOpt", "2"}};
    o.ReportFile = app.file("report.htm");
    const auto s = prowl::RunHeadlessScan(o, Folder(), results);
    ASSERT_TRUE(s.Completed) << s.Error;
    const std::string page = app.read("report.htm");
    EXPECT_NE(page.find("<caption class=\"qvtqcap\">Status:&nbsp;404</caption>"), std::string::npos);
    EXPECT_NE(page.find(srv.Url("/gone.htm") + "<br><span class=\"qvtqincoming\">URL Linked to by:<br><a href=\"" +
                        srv.Url("/") + "\">"),
              std::string::npos);
    EXPECT_NE(page.find("<br><b>URL Count:</b> 3\r\n"), std::string::npos);
}

TEST_F(ScanRun, SiteMapOfTheScan) {
    srv.Route("/", Page("<title>Home</title><a href=\"docs/a.htm\">a</a><a href=\"docs/gone.htm\">g</a>"));
    srv.Route("/docs/a.htm", Page("<title>A &amp; B</title>"));
    prowl::TScanOptions o;
    o.Url = srv.Url("/");
    o.Performance = 0;
    o.SiteMapFile = app.file("map.htm");
    const auto s = prowl::RunHeadlessScan(o, Folder(), results);
    ASSERT_TRUE(s.Completed) << s.Error;
    const std::string page = app.read("map.htm");
    EXPECT_NE(page.find("<dl>docs\r\n<dd><a href=\"" + srv.Url("/docs/a.htm") + "\">A &amp; B</a></dd>\r\n</dl>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("gone.htm"), std::string::npos);
}

}  // namespace

// Redirect state left on the controller by an earlier fetch must not mark a page as crawled
// in the next run: the start page's redirect state belongs to its own run.
TEST_F(ScanRun, StaleRedirectStateIsClearedAtTheStartOfTheRun) {
    srv.Route("/", Page("<a href=\"a.htm\">a</a>"));
    srv.Route("/a.htm", Page("<title>A</title><a href=\"c.htm\">c</a>"));
    srv.Route("/c.htm", Page("<title>C</title>"));
    // This test drives the controller itself, without the headless runner, so it has to switch off
    // pacing on its own.
    plat::SetPacing(false);
    prowl::ScanSettings settings;
    settings.performance = 0;
    std::vector<std::string> noArgs;
    prowl::TCrawlerMain ctl(Folder(), results, noArgs);
    prowl::HandOverScanSettings(ctl, settings, false, srv.Url("/"), 2, 3);
    ctl.InitScan();
    // Set after InitScan and before RunScan, so it is the run itself that has to clear it. The
    // address is that of a page the crawl still has to read.
    ctl.Redirected = true;
    ctl.RedirectTarget = srv.Url("/a.htm");
    ctl.RunScan();
    EXPECT_FALSE(ctl.Redirected);
    EXPECT_EQ(Method("/a.htm"), "GET");
    // c.htm is linked only from a.htm. Had a.htm been taken for already crawled, its links would
    // not have been followed and this row would be missing.
    EXPECT_EQ(Status("/c.htm"), "OK");
}

namespace {

// A site of pages in a tree (every page a few links from "/"), with links back to the parent
// and home, cross links between pages at the same depth and at random, images that exist and
// that do not, and links to missing pages. Links are written absolute, root-relative and
// relative. Paths are what the server routes; Links holds each page's link targets.
struct TGeneratedSite {
    std::vector<std::string> Pages;                       // Pages[0] is "/"
    std::map<std::string, std::vector<std::string>> Links;   // page -> targets (paths)
    std::set<std::string> Existing;                       // pages and images that answer 200
    std::map<std::string, std::string> Bodies;

    TGeneratedSite(int pages, unsigned seed, const std::string& origin) {
        std::mt19937 rnd(seed);
        auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
        Pages.push_back("/");
        for (int i = 1; i < pages; ++i) Pages.push_back("/d" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".htm");
        const int branching = 3;
        for (int i = 0; i < pages; ++i) {
            std::vector<std::string>& out = Links[Pages[i]];
            for (int c = i * branching + 1; c <= i * branching + branching && c < pages; ++c) out.push_back(Pages[c]);
            if (i > 0) out.push_back(Pages[(i - 1) / branching]);
            out.push_back("/");
            // Neighbours at the same depth, so pages of one crawl pass link each other.
            if (i + 1 < pages) out.push_back(Pages[i + 1]);
            if (i > 1) out.push_back(Pages[i - 1]);
            out.push_back(Pages[pick(pages)]);
            out.push_back(Pages[pick(pages)]);
            const std::string image = "/img/i" + std::to_string(pick(pages / 2 + 1)) + ".png";
            out.push_back(image);
            if (pick(3) == 0) out.push_back("/img/missing" + std::to_string(pick(5)) + ".png");
            if (pick(4) == 0) out.push_back("/gone/p" + std::to_string(pick(7)) + ".htm");
        }
        for (const auto& p : Pages) Existing.insert(p);
        for (const auto& [page, targets] : Links)
            for (const auto& t : targets)
                if (t.rfind("/img/i", 0) == 0) Existing.insert(t);
        int style = 0;
        for (const auto& [page, targets] : Links) {
            std::string body = "<html><head><title>T " + page + "</title></head><body>";
            for (const auto& t : targets) {
                const bool img = t.rfind("/img/", 0) == 0;
                std::string href = t;
                switch (style++ % 3) {
                    case 0: href = origin + t; break;
                    case 1: break;   // root-relative
                    default:
                        // Relative to the page's folder when it shares it, else root-relative.
                        const std::string folder = page.substr(0, page.rfind('/') + 1);
                        if (t.rfind(folder, 0) == 0 && folder != "/") href = t.substr(folder.size());
                }
                body += img ? "<img src=\"" + href + "\">" : "<a href=\"" + href + "\">x</a>";
            }
            Bodies[page] = body + "</body></html>";
        }
    }

    // What a scan of `levels` levels must list: per URL path its status and referring pages.
    struct TRow {
        std::string Status;
        std::set<std::string> Referrers;
    };
    std::map<std::string, TRow> Expected(int levels) const {
        std::map<std::string, int> depth{{"/", 0}};
        std::deque<std::string> todo{"/"};
        while (!todo.empty()) {
            const std::string p = todo.front();
            todo.pop_front();
            const auto it = Links.find(p);
            if (it == Links.end()) continue;
            for (const auto& t : it->second)
                if (Links.count(t) && !depth.count(t)) {
                    depth[t] = depth[p] + 1;
                    todo.push_back(t);
                }
        }
        std::map<std::string, TRow> rows;
        rows["/"].Status = "OK";
        for (const auto& [page, d] : depth) {
            if (d > levels - 1) continue;   // pages up to levels - 1 links away are crawled
            for (const auto& t : Links.at(page)) {
                TRow& row = rows[t];
                row.Status = Existing.count(t) ? "OK" : "404";
                row.Referrers.insert(page);
            }
        }
        return rows;
    }
};


// Routes the site's pages and images; with a cookie, a page answers only a request that carries
// it (others are sent to the login page).
void ServeSite(testsupport::TestHttpServer& srv, const TGeneratedSite& site, const std::string& cookie = "") {
    for (const auto& [path, body] : site.Bodies)
        srv.Route(path, [cookie, body](const testsupport::RecordedRequest& q) {
            ScriptedResponse r;
            if (!cookie.empty() && q.Header("Cookie").find(cookie) == std::string::npos) r.location = "/start.htm";
            else r.body = body;
            return r;
        });
    for (const auto& path : site.Existing)
        if (path.rfind("/img/", 0) == 0) srv.Route(path, Resp(200, "PNG", "image/png"));
}

// The path of a URL of the server, "" for any other.
std::string PathOf(const testsupport::TestHttpServer& srv, const std::string& url) {
    const std::string origin = srv.Origin();
    return url.rfind(origin, 0) == 0 ? url.substr(origin.size()) : "";
}

}  // namespace

TEST_F(ScanRun, EveryRowMatchesTheGeneratorAndEveryUrlIsRequestedOnce) {
    const TGeneratedSite site(150, 7, srv.Origin());
    ServeSite(srv, site);
    for (const int levels : {2, 3, 4}) {
        const auto expected = site.Expected(levels);
        for (const int jobs : {1, 9}) {
            SCOPED_TRACE("levels " + std::to_string(levels) + ", jobs " + std::to_string(jobs));
            results.Clear();
            const size_t before = srv.Requests().size();
            const auto s = Scan(levels, jobs);
            ASSERT_TRUE(s.Completed) << s.Error;

            std::map<std::string, int> asked;
            const auto sent = srv.Requests();
            for (size_t k = before; k < sent.size(); ++k) ++asked[sent[k].path];
            std::set<std::string> listed;
            for (int r = 0; r < results.Count(); ++r) {
                const prowl::ResultItem& item = results.Items(r);
                const std::string path = PathOf(srv, item.Caption);
                EXPECT_TRUE(listed.insert(path).second) << "two rows for " << item.Caption;
                const auto want = expected.find(path);
                if (want == expected.end()) {
                    ADD_FAILURE() << "unexpected row " << item.Caption;
                    continue;
                }
                EXPECT_EQ(item.SubItem(prowl::siStatus), want->second.Status) << path;
                std::set<std::string> refs;
                for (size_t k = prowl::siFirstReferrer; k < item.SubItems.size(); ++k) {
                    const std::string& entry = item.SubItems[k];
                    if (plat::Trim(entry).empty()) continue;   // the blank of a row made without referrer
                    ASSERT_GE(entry.size(), 3u);
                    EXPECT_EQ(entry.substr(entry.size() - 3), "<|>");
                    refs.insert(PathOf(srv, entry.substr(0, entry.size() - 3)));
                }
                EXPECT_EQ(refs, want->second.Referrers) << path;
                EXPECT_EQ(item.SubItem(prowl::siLinksIn), std::to_string(want->second.Referrers.size())) << path;
                EXPECT_EQ(asked[path], 1) << "requests for " << path;
            }
            EXPECT_EQ(listed.size(), expected.size());
            for (const auto& [path, n] : asked) EXPECT_TRUE(expected.count(path)) << "asked for " << path;
        }
    }
}

// The jobs of a scan take their connections from one shared cache: far fewer connections than
// requests. The session begun by the login form reaches every job over them.
TEST_F(ScanRun, JobsReuseConnectionsAndTheLoginCookieReachesEveryJob) {
    const TGeneratedSite site(80, 3, srv.Origin());
    const std::string cookie = "sid=s3cr3t";
    srv.Route("/start.htm", [](const testsupport::RecordedRequest&) {
        ScriptedResponse r;
        r.body = "<title>Please log in</title><form name=\"f\" action=\"login.asp\" method=\"post\"></form>";
        return r;
    });
    srv.Route("/login.asp", [cookie](const testsupport::RecordedRequest& q) {
        ScriptedResponse r;
        if (q.method == "POST" && q.body.find("user=bob") != std::string::npos) r.headers = {{"Set-Cookie", cookie + "; Path=/"}};
        r.location = "/";
        return r;
    });
    ServeSite(srv, site, cookie);
    const std::string form = app.write(
        "form.xml", "<?xml version=\"1.0\"?>\r\n<OstrivelFormData>\r\n<FormURL>\r\n" + srv.Url("/start.htm") +
                        "\r\n</FormURL>\r\n<FormHeader name=\"f\" action=\"login.asp\" method=\"post\" enctype=\"\" />\r\n"
                        "<FormData>\r\n<FormField  name=\"user\" type=\"Text\" value=\"bob\" />\r\n</FormData>\r\n"
                        "</OstrivelFormData>\r\n");

    const int jobs = 9;
    const auto s = Scan(4, jobs, {}, form, "/start.htm");
    ASSERT_TRUE(s.Completed) << s.Error;
    const auto sent = srv.Requests();
    int pages = 0;
    for (const auto& q : sent) {
        if (q.path == "/start.htm" || q.path == "/login.asp" || q.path.rfind("/img/", 0) == 0 || q.path.rfind("/gone/", 0) == 0)
            continue;
        ++pages;
        EXPECT_NE(q.Header("Cookie").find(cookie), std::string::npos) << q.path << " came without the session";
    }
    EXPECT_GE(pages, 60);
    for (int r = 0; r < results.Count(); ++r)
        EXPECT_NE(results.SubItem(r, prowl::siDescription), "Please log in") << results.Items(r).Caption;
    // The controller's clients, and per job one for pages and one for checks, may each open one.
    EXPECT_LE(srv.ConnectionCount(), 3 * jobs + 3) << sent.size() << " requests";
    EXPECT_GE(static_cast<int>(sent.size()), 5 * srv.ConnectionCount());
}
