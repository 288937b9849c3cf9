// The run loop over a small site with every kind of scope boundary: a start folder, a page on
// the site outside it, a page on another host (the same server under the name "localhost"), a
// folder that robots.txt excludes and a folder that redirects to its index page. Each row of
// the table is one scan with its levels and scope settings; it gives the rows of the result
// list and the requests the server saw, which must be the same with one job and with nine.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/headlessscan.h"
#include "app/resultlist.h"
#include "crawl/CrawlerMainf.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "tests/app/stoppingresults.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

namespace {

using prowl::TResultList;
using testsupport::ScriptedResponse;
using Lines = std::vector<std::string>;

ScriptedResponse Html(const std::string& title, const std::string& links, int delayMs = 0) {
    ScriptedResponse r;
    r.body = "<html><head><title>" + title + "</title></head><body>" + links + "</body></html>";
    r.delayMs = delayMs;
    return r;
}

ScriptedResponse File(const std::string& body, const std::string& type) {
    ScriptedResponse r;
    r.body = body;
    r.contentType = type;
    return r;
}

std::string A(const std::string& href) { return "<a href=\"" + href + "\">x</a>"; }

// The first column of a query on a scan's work file, sorted.
Lines QueueColumn(const std::string& file, const std::string& sql) {
    Lines out;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
            out.emplace_back(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::sort(out.begin(), out.end());
    return out;
}

// Rows in the queue tables of a scan's work file.
int QueueRows(const std::string& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    int rows = 0;
    for (const char* table : {"crawlqueue", "Valqueue", "AllVal", "mxf", "linksrc"}) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT COUNT(*) FROM \"") + table + "\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            rows = -1;
            break;
        }
        if (sqlite3_step(st) == SQLITE_ROW) rows += sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

class ScanLoop : public ::testing::Test {
protected:
    ScanLoop() {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        plat::Application::SetUiThread();
        far = "http://localhost:" + std::to_string(srv.Port());
        // Start folder /d/: a chain a -> b -> c -> e -> f, one level each.
        srv.Route("/d/index.htm",
                  Html("Start", A("a.htm") + A("../out.htm") + A(far + "/far.htm") + "<img src=\"pic.gif\">" +
                                    A("priv/p.htm") + A("home/") + A("mailto:me@example.org")));
        srv.Route("/d/a.htm", Html("A", A("b.htm")));
        srv.Route("/d/b.htm", Html("B", A("c.htm") + A("home/index.htm")));
        srv.Route("/d/c.htm", Html("C", A("e.htm")));
        srv.Route("/d/e.htm", Html("E", A("f.htm")));
        srv.Route("/d/f.htm", Html("F", ""));
        srv.Route("/d/pic.gif", File("GIF89a", "image/gif"));
        // A folder whose index page is reached through a redirect.
        ScriptedResponse moved;
        moved.location = "/d/home/index.htm";
        srv.Route("/d/home/", moved);
        srv.Route("/d/home/index.htm", Html("Home", A("hchild.htm")));
        srv.Route("/d/home/hchild.htm", Html("HChild", ""));
        // On the site, outside the start folder; its links lead back in and further out.
        srv.Route("/out.htm", Html("Out", A("/d/fromout.htm") + A("/outchild.htm")));
        srv.Route("/d/fromout.htm", Html("FromOut", ""));
        srv.Route("/outchild.htm", Html("OutChild", ""));
        // Another host (the same server by another name) linking back to the site and on.
        srv.Route("/far.htm", Html("Far", A(srv.Url("/d/fromfar.htm")) + A("/farchild.htm")));
        srv.Route("/d/fromfar.htm", Html("FromFar", ""));
        srv.Route("/farchild.htm", Html("FarChild", ""));
        // A folder that robots.txt excludes from the crawl.
        srv.Route("/d/priv/p.htm", Html("Priv", A("pchild.htm")));
        srv.Route("/d/priv/pchild.htm", Html("PChild", ""));
        srv.Route("/robots.txt", File("User-agent: *\nDisallow: /d/priv\n", "text/plain"));
    }
    std::string Folder() const { return app.path() + "/"; }
    // A URL as the table writes it: its path, with "L" before it for the other host.
    std::string Short(const std::string& url) const {
        if (url.rfind(srv.Origin(), 0) == 0) return url.substr(srv.Origin().size());
        if (url.rfind(far, 0) == 0) return "L" + url.substr(far.size());
        return url;
    }
    // Each row as "url status title", sorted.
    Lines Rows() const {
        Lines out;
        for (int r = 0; r < results.Count(); ++r)
            out.push_back(Short(results.Items(r).Caption) + " " + std::string(results.SubItem(r, prowl::siStatus)) + " " +
                          std::string(results.SubItem(r, prowl::siDescription)));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Each request since `from` as "METHOD url", sorted.
    Lines Requests(size_t from) const {
        Lines out;
        const auto sent = srv.Requests();
        for (size_t k = from; k < sent.size(); ++k) {
            const bool other = sent[k].Header("Host").rfind("localhost", 0) == 0;
            out.push_back(sent[k].method + " " + (other ? "L" : "") + sent[k].target);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // A controller's whole run without the scan tool, with no pause.
    void Run(prowl::TCrawlerMain& ctl, const std::string& path, int levels, int jobs) {
        testsupport::RunWithoutPause(ctl, srv.Url(path), levels, jobs);
    }
    prowl::TScanSummary Scan(int levels, int jobs, int crawler, int returned, bool robots) {
        prowl::TScanOptions o;
        o.Url = srv.Url("/d/index.htm");
        o.Levels = levels;
        o.Jobs = jobs;
        o.Performance = 0;
        o.Pacing = true;
        o.Sets = {{"CrawlerSetting", std::to_string(crawler)},
                  {"ReturnedURLSetting", std::to_string(returned)},
                  {"ExclusionOption", robots ? "1" : "0"}};
        return prowl::RunHeadlessScan(o, Folder(), results);
    }

    testsupport::TempDir app, config;
    testsupport::TestHttpServer srv;
    std::string far;
    TResultList results{Folder()};
};

// The rows every scan of levels 1 and up makes of the start page and its own links.
const Lines kStartRows = {"/d/index.htm OK Start", "mailto:me@example.org N/A me@example.org"};

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

TEST_F(ScanLoop, LevelsAndScopesGiveTheirRowsAndRequests) {
    struct Case {
        int levels, crawler, returned;
        bool robots;
        Lines rows, requests;
    };
    // Rows and requests of the start page's links, checked at level 1 or crawled.
    const Lines level1Rows = {"/d/a.htm OK A",          "/out.htm OK Out",      "L/far.htm OK Far",
                              "/d/pic.gif OK Image",    "/d/priv/p.htm OK Priv", "/d/home/ OK Home"};
    const Lines level1Requests = {"GET /d/index.htm", "GET /d/a.htm",       "GET /out.htm",     "GET L/far.htm",
                                  "HEAD /d/pic.gif",  "GET /d/priv/p.htm", "GET /d/home/", "GET /d/home/index.htm"};
    // What the pages of level 1 link, checked at level 2 or crawled.
    const Lines level2Rows = {"/d/b.htm OK B",        "/d/fromout.htm OK FromOut", "/outchild.htm OK OutChild",
                              "/d/fromfar.htm OK FromFar", "L/farchild.htm OK FarChild", "/d/priv/pchild.htm OK PChild",
                              "/d/home/hchild.htm OK HChild"};
    const Lines level2Requests = {"GET /d/b.htm",       "GET /d/fromout.htm",     "GET /outchild.htm",
                                  "GET /d/fromfar.htm", "GET L/farchild.htm",     "GET /d/priv/pchild.htm",
                                  "GET /d/home/hchild.htm"};
    // b links c and the redirect's target, which takes the result of the redirected fetch.
    const Lines level3Rows = {"/d/c.htm OK C", "/d/home/index.htm OK Home"};
    const Lines all2 = Join(Join(kStartRows, level1Rows), level2Rows);
    const Lines all2Requests = Join(level1Requests, level2Requests);

    const Case cases[] = {
        {0, 0, 0, false, {"/d/index.htm OK Start"}, {"GET /d/index.htm"}},
        {1, 0, 0, false, Join(kStartRows, level1Rows), level1Requests},
        {2, 0, 0, false, all2, all2Requests},
        {3, 0, 0, false, Join(all2, level3Rows), Join(all2Requests, {"GET /d/c.htm"})},
        {4, 0, 0, false, Join(all2, Join(level3Rows, {"/d/e.htm OK E"})),
         Join(all2Requests, {"GET /d/c.htm", "GET /d/e.htm"})},
        // On the site only: the other host's page is checked, not crawled.
        {2, 1, 0, false, Join(Join(kStartRows, level1Rows), {"/d/b.htm OK B", "/d/fromout.htm OK FromOut",
                                                             "/outchild.htm OK OutChild", "/d/priv/pchild.htm OK PChild",
                                                             "/d/home/hchild.htm OK HChild"}),
         Join(level1Requests, {"GET /d/b.htm", "GET /d/fromout.htm", "GET /outchild.htm", "GET /d/priv/pchild.htm",
                               "GET /d/home/hchild.htm"})},
        // In the start folder only: the page outside it is checked, not crawled.
        {3, 2, 0, false,
         Join(Join(kStartRows, level1Rows), Join(level3Rows, {"/d/b.htm OK B", "/d/priv/pchild.htm OK PChild",
                                                              "/d/home/hchild.htm OK HChild"})),
         Join(level1Requests, {"GET /d/b.htm", "GET /d/priv/pchild.htm", "GET /d/home/hchild.htm", "GET /d/c.htm"})},
        // Rows for the site only: the other host's page has no row and, as the start page's
        // link at one level, is not even checked.
        {1, 0, 1, false,
         Join(kStartRows, {"/d/a.htm OK A", "/out.htm OK Out", "/d/pic.gif OK Image", "/d/priv/p.htm OK Priv",
                           "/d/home/ OK Home"}),
         {"GET /d/index.htm", "GET /d/a.htm", "GET /out.htm", "HEAD /d/pic.gif", "GET /d/priv/p.htm", "GET /d/home/",
          "GET /d/home/index.htm"}},
        // ... but it is crawled (no row), and its link back to the site is recorded.
        {2, 0, 1, false,
         Join(Join(kStartRows, {"/d/a.htm OK A", "/out.htm OK Out", "/d/pic.gif OK Image", "/d/priv/p.htm OK Priv",
                                "/d/home/ OK Home"}),
              {"/d/b.htm OK B", "/d/fromout.htm OK FromOut", "/outchild.htm OK OutChild", "/d/fromfar.htm OK FromFar",
               "/d/priv/pchild.htm OK PChild", "/d/home/hchild.htm OK HChild"}),
         Join(level1Requests, {"GET /d/b.htm", "GET /d/fromout.htm", "GET /outchild.htm", "GET /d/fromfar.htm",
                               "GET /d/priv/pchild.htm", "GET /d/home/hchild.htm"})},
        // Rows for the start folder only.
        {1, 0, 2, false,
         Join(kStartRows, {"/d/a.htm OK A", "/d/pic.gif OK Image", "/d/priv/p.htm OK Priv", "/d/home/ OK Home"}),
         {"GET /d/index.htm", "GET /d/a.htm", "HEAD /d/pic.gif", "GET /d/priv/p.htm", "GET /d/home/",
          "GET /d/home/index.htm"}},
        {2, 0, 2, false,
         Join(Join(kStartRows, {"/d/a.htm OK A", "/d/pic.gif OK Image", "/d/priv/p.htm OK Priv", "/d/home/ OK Home"}),
              {"/d/b.htm OK B", "/d/fromout.htm OK FromOut", "/d/fromfar.htm OK FromFar", "/d/priv/pchild.htm OK PChild",
               "/d/home/hchild.htm OK HChild"}),
         Join(level1Requests, {"GET /d/b.htm", "GET /d/fromout.htm", "GET /d/fromfar.htm", "GET /d/priv/pchild.htm",
                               "GET /d/home/hchild.htm"})},
        // robots.txt keeps the crawl out of /d/priv: its page is checked, not crawled.
        {2, 0, 0, true, Join(Join(kStartRows, level1Rows), {"/d/b.htm OK B", "/d/fromout.htm OK FromOut",
                                                            "/outchild.htm OK OutChild", "/d/fromfar.htm OK FromFar",
                                                            "L/farchild.htm OK FarChild", "/d/home/hchild.htm OK HChild"}),
         Join(level1Requests, {"GET /robots.txt", "GET /d/b.htm", "GET /d/fromout.htm", "GET /outchild.htm",
                               "GET /d/fromfar.htm", "GET L/farchild.htm", "GET /d/home/hchild.htm"})},
        {4, 1, 1, true,
         Join(Join(kStartRows, {"/d/a.htm OK A", "/out.htm OK Out", "/d/pic.gif OK Image", "/d/priv/p.htm OK Priv",
                                "/d/home/ OK Home"}),
              Join(level3Rows, {"/d/b.htm OK B", "/d/fromout.htm OK FromOut", "/outchild.htm OK OutChild",
                                "/d/home/hchild.htm OK HChild", "/d/e.htm OK E"})),
         Join({"GET /robots.txt", "GET /d/index.htm", "GET /d/a.htm", "GET /out.htm", "HEAD /d/pic.gif",
               "GET /d/priv/p.htm", "GET /d/home/", "GET /d/home/index.htm"},
              {"GET /d/b.htm", "GET /d/fromout.htm", "GET /outchild.htm", "GET /d/home/hchild.htm", "GET /d/c.htm",
               "GET /d/e.htm"})},
    };
    for (const Case& c : cases) {
        for (int jobs : {1, 9}) {
            SCOPED_TRACE("levels " + std::to_string(c.levels) + " crawler " + std::to_string(c.crawler) +
                         " returned " + std::to_string(c.returned) + (c.robots ? " robots" : "") + " jobs " +
                         std::to_string(jobs));
            const size_t before = srv.Requests().size();
            const auto s = Scan(c.levels, jobs, c.crawler, c.returned, c.robots);
            ASSERT_TRUE(s.Completed) << s.Error;
            Lines rows = c.rows, requests = c.requests;
            // A mail address lies outside every returned scope but "all".
            if (c.levels > 0 && c.returned != 0) std::erase(rows, kStartRows[1]);
            std::sort(rows.begin(), rows.end());
            std::sort(requests.begin(), requests.end());
            EXPECT_EQ(Rows(), rows);
            EXPECT_EQ(Requests(before), requests);
            EXPECT_EQ(results.pagesDoneCount, results.Count());   // one result per row
            // The queue tables are emptied for the next scan.
            EXPECT_EQ(QueueRows(app.file("syss/sysmb.mdb")), 0);
        }
    }
}

// Stop while the start page's links are checked: no further job starts, the running ones are
// aborted and store nothing, the bookmark pass does not run and the queue tables are emptied.
TEST_F(ScanLoop, StopDuringACheckPass) {
    std::string links = A("index.htm#top");
    for (int i = 0; i < 20; ++i) {
        const std::string p = "/d/s" + std::to_string(i) + ".htm";
        links += A(srv.Url(p));
        srv.Route(p, Html("S", "", i < 2 ? 0 : 3000));
    }
    srv.Route("/d/index.htm", Html("Start", links));
    testsupport::StoppingResults rows(Folder());
    prowl::TCrawlerMain ctl(Folder(), rows);
    rows.Controller = &ctl;
    rows.StopAfter = 3;   // the start page and the two quick pages
    ctl.ValBookmarks = true;
    Run(ctl, "/d/index.htm", 1, 3);
    const auto end = std::chrono::steady_clock::now();
    ASSERT_EQ(rows.Seen, 3);
    EXPECT_LT(std::chrono::duration<double>(end - rows.StoppedAt).count(), 1.5);
    // A request a stopped job had already sent may reach the server's count a little later
    // (slow under sanitizers): let the count settle, within a bound, before it is taken.
    int sent = srv.RequestCount();
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int now = srv.RequestCount();
        if (now == sent) break;
        sent = now;
    }
    EXPECT_LE(sent, 1 + 2 + 3);   // the start page, the quick pages, at most one more job per slot
    int done = 0;
    for (int r = 0; r < rows.Count(); ++r) done += rows.SubItem(r, prowl::siStatus) != "Unread";
    EXPECT_EQ(done, 3);
    EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url("/d/index.htm#top")), prowl::siStatus), "Unread");
    EXPECT_EQ(ctl.JobList.Count(), 0);
    EXPECT_EQ(QueueRows(app.file("syss/sysmb.mdb")), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(srv.RequestCount(), sent);
}

// A start page reached through a redirect: the target's row, made from the page's own links,
// takes the final response, and the target is neither checked nor crawled again.
TEST_F(ScanLoop, StartPageRedirectTargetTakesItsResult) {
    ScriptedResponse moved;
    moved.location = "/r/index.htm";
    srv.Route("/r/", moved);
    srv.Route("/r/index.htm", Html("Index", A("index.htm") + A("more.htm")));
    srv.Route("/r/more.htm", Html("More", A("index.htm")));
    for (int levels : {1, 2, 3}) {
        SCOPED_TRACE(levels);
        prowl::TScanOptions o;
        o.Url = srv.Url("/r/");
        o.Levels = levels;
        o.Jobs = 3;
        o.Performance = 0;
        const size_t before = srv.Requests().size();
        const auto s = prowl::RunHeadlessScan(o, Folder(), results);
        ASSERT_TRUE(s.Completed) << s.Error;
        EXPECT_EQ(Rows(), (Lines{"/r/ OK Index", "/r/index.htm OK Index", "/r/more.htm OK More"}));
        EXPECT_EQ(Requests(before), (Lines{"GET /r/", "GET /r/index.htm", "GET /r/more.htm"}));
        const int target = results.FindUrl(srv.Url("/r/index.htm"));
        EXPECT_EQ(results.SubItem(target, prowl::siLinksIn), levels >= 2 ? "2" : "1");
    }
}

double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// With no pause set, waiting for slow jobs costs the user-interface thread next to nothing:
// the loop blocks on the next job's end instead of spinning.
TEST_F(ScanLoop, WaitingForSlowJobsDoesNotSpin) {
    std::string links;
    for (int i = 0; i < 3; ++i) {
        const std::string p = "/d/slow" + std::to_string(i) + ".htm";
        links += A(srv.Url(p));
        srv.Route(p, Html("Slow", "", 400));
    }
    srv.Route("/d/index.htm", Html("Start", links));
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = ThreadCpuSeconds();
    const auto s = Scan(1, 3, 0, 0, false);
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    ASSERT_TRUE(s.Completed) << s.Error;
    EXPECT_EQ(Rows(), (Lines{"/d/index.htm OK Start", "/d/slow0.htm OK Slow", "/d/slow1.htm OK Slow",
                             "/d/slow2.htm OK Slow"}));
    EXPECT_GE(wall, 0.4);
    EXPECT_LT(cpu, wall / 4) << cpu << " s of CPU in " << wall << " s";
}

// In debug mode the queue file keeps the scan's rows: the target of a redirect, of the start
// page and of a crawled page, is among the pages marked crawled.
TEST_F(ScanLoop, RedirectTargetsAreMarkedCrawled) {
    ScriptedResponse moved;
    moved.location = "/r/index.htm";
    srv.Route("/r/", moved);
    srv.Route("/r/index.htm", Html("Index", A("/d/home/")));
    prowl::TCrawlerMain ctl(Folder(), results, {"-vtqdebug"});
    ctl.ReportAllUrls = true;
    Run(ctl, "/r/", 2, 2);
    EXPECT_EQ(QueueColumn(app.file("syss/sysmb.mdb"), "SELECT mxfile FROM mxf"),
              (Lines{srv.Url("/d/home/"), srv.Url("/d/home/index.htm"), srv.Url("/r/"), srv.Url("/r/index.htm")}));
    EXPECT_EQ(Rows(), (Lines{"/d/home/ OK Home", "/d/home/hchild.htm OK HChild", "/r/ OK Index"}));
}

// One job: the redirect's target is found (and queued for its check) before the page that
// redirects to it is crawled in the same pass. Its row takes the redirect's result once; the
// later check only adds its referrer.
TEST_F(ScanLoop, RedirectTargetListedBeforeTheRedirectTakesOneResult) {
    srv.Route("/d/index.htm", Html("Start", A("a.htm") + A("home/")));
    srv.Route("/d/a.htm", Html("A", A("home/index.htm")));
    const auto s = Scan(2, 1, 0, 0, false);
    ASSERT_TRUE(s.Completed) << s.Error;
    EXPECT_EQ(Rows(), (Lines{"/d/a.htm OK A", "/d/home/ OK Home", "/d/home/hchild.htm OK HChild",
                             "/d/home/index.htm OK Home", "/d/index.htm OK Start"}));
    EXPECT_EQ(results.pagesDoneCount, results.Count());
    EXPECT_EQ(results.SubItem(results.FindUrl(srv.Url("/d/home/index.htm")), prowl::siLinksIn), "1");
}

}  // namespace
