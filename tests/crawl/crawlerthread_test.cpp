// Fetch jobs against in-process servers on 127.0.0.1: check and crawl results, status and
// header rules, the redirect policy, stopping, time-outs and many jobs at once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "crawl/crawlerdm.h"
#include "crawl/crawlerthread.h"
#include "crawl/crawlscope.h"
#include "platform/thread.h"
#include "tests/support/httpserver.h"
#include "tests/support/rawserver.h"
#include "tests/support/testcerts.h"
#include "tests/support/testproxy.h"

using namespace prowl;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

// Elapsed time is cut to whole milliseconds, so 1999.7 ms reads as 1999. The steady clock keeps a
// change of the system time from disturbing the limits tested below.
int MsSince(Clock::time_point t0) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

// Processes the user-interface thread's messages until the job says it has finished, at most
// timeoutMs; true when it did.
bool WaitFinished(TCrawlerThread& job, int timeoutMs) {
    auto t0 = Clock::now();
    // The flag is tested before the clock, so a job that is already finished gives true even with
    // a limit of 0. Messages must be processed on this thread in each round: sleeping alone would
    // never let the termination handler run, and the loop would end at its limit.
    while (!job.IsFinished()) {
        if (MsSince(t0) > timeoutMs) return false;
        plat::Application::ProcessMessages();
        plat::Sleep(2);
    }
    return true;
}

// Ends a job through FreeJob instead of delete, so a test that returns early from a failed ASSERT
// gives up its job in the same way as one that runs to its end.
struct JobDeleter {
    void operator()(TCrawlerThread* j) const { j->FreeJob(); }
};
using JobPtr = std::unique_ptr<TCrawlerThread, JobDeleter>;

// A job with the settings of a scan of the server's site at level 1 of 2.
JobPtr NewJob(const std::string& origin, const std::string& url, bool crawl) {
    // The job is created suspended, so callers can still change these settings, as many tests do,
    // before they call Resume.
    JobPtr j(new TCrawlerThread);
    j->Url = url;
    j->CrawlMode = crawl;
    j->SiteRoot = origin;
    j->StartDir = origin + "/";
    j->Level = 1;
    j->LevelCount = 2;
    j->Timeout = 10;
    j->UserAgent = "prowl-test";
    return j;
}

// Runs a job to its end (bounded); the job's results are then readable.
void RunJob(TCrawlerThread& job, int timeoutMs = 15000) {
    job.Resume();
    // A failed ASSERT leaves this helper but not the calling test. The caller goes on to its own
    // expectations, which then probably fail as well against a job that has not finished.
    ASSERT_TRUE(WaitFinished(job, timeoutMs)) << job.Url;
}

ScriptedResponse Answer(std::string body, int status = 200) {
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// An answer the server keeps back: the request stays open, which gives a test time to stop the job
// or let it time out.
ScriptedResponse Held(std::string body) {
    ScriptedResponse r = Answer(std::move(body));
    r.hold = true;
    return r;
}

// A plain vector lets gtest compare order and duplicates as well as content, and print both lists
// when they differ.
std::vector<std::string> Items(const plat::TStringList& l) { return l.ToVector(); }

// Holds one item for each result list: x.htm is a page to crawl, i.gif a file to check, and top an
// anchor. The first link has no name or id, so it adds no anchor.
const char* kHomePage =
    "<html><head><title>Home</title></head><body>"
    "<a href='x.htm'>x</a> <img src='i.gif'> <a name='top'></a></body></html>";

}  // namespace

TEST(CrawlerThread, DefaultsBeforeStart) {
    JobPtr j(new TCrawlerThread);
    EXPECT_FALSE(j->CrawlMode);
    EXPECT_EQ(j->Timeout, 60);
    EXPECT_TRUE(j->BlankMarkedSections);
    EXPECT_FALSE(j->FreeOnTerminate);
    EXPECT_EQ(j->ContentType, "N/A");
    EXPECT_EQ(j->LastModified, "N/A");
    EXPECT_EQ(j->ContentLength, "N/A");
    // An empty status means that there is no result yet. A failed fetch gives "Error" instead, and
    // a stopped job keeps the empty value.
    EXPECT_EQ(j->Status, "");
    EXPECT_FALSE(j->IsFinished());
    EXPECT_FALSE(j->Started());   // created suspended
}

// Status and description from what the server answers, for checks (GET or HEAD) and crawls.
TEST(CrawlerThread, StatusAndDescriptionFromTheResponse) {
    TestHttpServer srv;
    srv.Route("/home.htm", Answer(kHomePage));
    srv.Route("/moved.htm", Answer("<title>Gone</title>", 301));
    srv.Route("/err.htm", Answer("<title>Oops</title>", 500));
    struct Case {
        std::string path;
        bool crawl, head;
        std::string status, description, method;
    } cases[] = {
        {"/home.htm", false, false, "OK", "Home", "GET"},
        {"/home.htm", true, false, "OK", "Home", "GET"},
        {"/home.htm", false, true, "OK", "", "HEAD"},   // a HEAD parses no body
        {"/home.htm", true, true, "OK", "Home", "GET"},  // HEAD is for checks only
        {"/moved.htm", false, false, "301", "Moved Permanently", "GET"},
        {"/moved.htm", true, false, "301", "Moved Permanently", "GET"},
        {"/err.htm", false, false, "500", "Internal Server Error", "GET"},
        {"/none.htm", true, false, "404", "Not Found", "GET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.crawl ? " crawl" : " check") + (c.head ? " head" : ""));
        JobPtr j = NewJob(srv.Origin(), srv.Url(c.path), c.crawl);
        j->UseHead = c.head;
        // An arbitrary value that the job must carry through unchanged. The test with two hundred
        // jobs depends on this to find out which job it is looking at.
        j->LinkKind = "kind";
        RunJob(*j);
        EXPECT_EQ(j->Status, c.status);
        EXPECT_EQ(j->Description, c.description);
        EXPECT_FALSE(j->Redirected);   // a 3xx without a target is no redirect
        EXPECT_EQ(j->LinkKind, "kind");
        // RunJob has waited for the job's end, so the last request on the server belongs to this
        // case.
        EXPECT_EQ(srv.LastRequest().method, c.method);
        EXPECT_EQ(srv.LastRequest().Header("User-Agent"), "prowl-test");
        // No route exists for /none.htm, so its content type is the server's own choice and is not
        // tested.
        if (c.path != "/none.htm") {
            EXPECT_EQ(j->ContentType.substr(0, 9), "text/html");
        }
    }
}

TEST(CrawlerThread, CrawlYieldsLinksAndAnchorsCheckOnlyAnchors) {
    TestHttpServer srv;
    srv.Route("/d/p.htm", Answer(kHomePage));
    for (bool crawl : {true, false}) {
        SCOPED_TRACE(crawl ? "crawl" : "check");
        JobPtr j = NewJob(srv.Origin(), srv.Url("/d/p.htm"), crawl);
        j->ValBookmarks = true;
        RunJob(*j);
        EXPECT_EQ(j->Status, "OK");
        EXPECT_EQ(Items(j->Anchors), std::vector<std::string>{"top"});
        if (crawl) {
            EXPECT_EQ(Items(j->CrawlLinks), std::vector<std::string>{srv.Url("/d/x.htm")});
            EXPECT_EQ(Items(j->CheckLinks), std::vector<std::string>{srv.Url("/d/i.gif<|img|>")});
            // Each link's key, made on the job's thread, finds the row of its URL (the marker
            // stripped); only the unmarked link may use it for its own text.
            prowl::TUrlTable urls;
            const prowl::TUrlTable::Entry* page = &urls.Get(srv.Url("/D/X.HTM"));
            const prowl::TUrlTable::Entry* image = &urls.Get(srv.Url("/d/i.gif"));
            ASSERT_EQ(j->CrawlKeys.size(), 1u);
            ASSERT_EQ(j->CheckKeys.size(), 1u);
            EXPECT_EQ(urls.Find(srv.Url("/d/x.htm"), j->CrawlKeys[0].hash), page);
            EXPECT_TRUE(j->CrawlKeys[0].bare);
            EXPECT_EQ(urls.Find(srv.Url("/d/i.gif"), j->CheckKeys[0].hash), image);
            EXPECT_FALSE(j->CheckKeys[0].bare);
        } else {
            EXPECT_TRUE(j->CrawlLinks.Empty());
            EXPECT_TRUE(j->CheckLinks.Empty());
        }
    }
}

// The finished flag is set by the termination handler on the user-interface thread, not by
// the thread body's end alone.
TEST(CrawlerThread, FinishedOnlyOnceTheUiThreadRanTheHandler) {
    TestHttpServer srv;
    srv.Route("/p.htm", Answer(kHomePage));
    JobPtr j = NewJob(srv.Origin(), srv.Url("/p.htm"), false);
    j->Resume();
    // WaitFor comes back when the thread body has ended. No messages have been processed here
    // since then, so the handler is still pending: the base class already reports the end while
    // IsFinished does not. Calling WaitFinished first would hide that difference.
    j->WaitFor();
    EXPECT_TRUE(j->TThread::Finished());
    EXPECT_FALSE(j->IsFinished());
    ASSERT_TRUE(WaitFinished(*j, 5000));
    EXPECT_EQ(j->Status, "OK");
}

TEST(CrawlerThread, StatusLineRules) {
    struct Case {
        std::string line, title, status, description;
    } cases[] = {
        {"HTTP/1.1 200 OK", "Home", "OK", "Home"},
        {"HTTP/1.1 404 Not Found", "Home", "404", "Not Found"},
        {"HTTP/1.1 301", "T", "301", ""},
        {"HTTP/1.1", "T", "Unknown", "T"},          // no blank
        {"HTTP/1.1   ", "T", "Unknown", "T"},       // nothing after the blank
        {"", "T", "Unknown", "T"},
        {"[89] Error Invalid Host", "", "Error", "Invalid Host"},
        {"12007: Internet Name Not Resolved.", "", "Internet", "Name Not Resolved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The status starts as "x" so that a call which leaves it untouched is noticed. The
        // description starts as the page title, because the function either keeps or replaces it.
        std::string status = "x", description = c.title;
        // The first word is dropped, the second becomes the status and the rest the description:
        // "HTTP/1.1 404 Not Found" gives "404" and "Not Found", and "[89] Error Invalid Host"
        // gives "Error" and "Invalid Host". A 200 line becomes "OK" and keeps the title, as does a
        // line without a second word, which gives "Unknown". "HTTP/1.1 301" has a second word but
        // no rest, so the title is replaced by an empty text.
        DeriveFetchStatus(c.line, status, description);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(description, c.description);
    }
}

TEST(CrawlerThread, HeaderValueRules) {
    plat::TStringList h;
    h.Add("content-LENGTH=12");
    h.Add("Content-Length=99");        // only the first match counts
    h.Add("Last-Modified=");
    h.Add("HTTP/1.1 200 OK");          // a line without a name
    h.Add("X-Other=a=b");
    // Names match without regard to case, so the lower-case entry added first wins over the exact
    // spelling after it.
    EXPECT_EQ(FetchHeaderValue(h, "Content-Length"), "12");
    // A header that is present but empty reads "Unknown", while one that is absent reads "N/A".
    // Callers can tell the two apart.
    EXPECT_EQ(FetchHeaderValue(h, "Last-Modified"), "Unknown");
    EXPECT_EQ(FetchHeaderValue(h, "Content-Type"), "N/A");
    // The name ends at the first equals sign, and later ones belong to the value.
    EXPECT_EQ(FetchHeaderValue(h, "x-other"), "a=b");
}

// Answers only a raw server gives: header names in odd case, empty values, broken status lines.
TEST(CrawlerThread, RawAnswersGiveHeaderValuesOrAFailure) {
    // The length announced in the first answer must fit its body: the title element takes 18 bytes
    // and the filler 12, which makes 30. Change one and the other has to follow.
    struct Case {
        const char* name;
        std::string response;
        std::string status, contentType, lastModified, contentLength;
    } cases[] = {
        {"odd case, empty and absent headers",
         "HTTP/1.1 200 OK\r\ncontent-LENGTH: 30\r\nLast-Modified:\r\nConnection: close\r\n\r\n"
         "<title>Raw</title>xxxxxxxxxxxx",
         "OK", "N/A", "Unknown", "30"},
        {"no Content-Length", "HTTP/1.1 200 OK\r\nContent-type: text/plain\r\nConnection: close\r\n\r\nbody",
         "OK", "text/plain", "N/A", "N/A"},
        // The client refuses these answers; the job reports the failure, never a success.
        {"empty Content-Length", "HTTP/1.1 200 OK\r\nContent-Length:\r\nConnection: close\r\n\r\nbody", "Error",
         "N/A", "N/A", "N/A"},
        {"status line without a blank", "HTTP/1.1\r\nConnection: close\r\n\r\nbody", "Error", "N/A", "N/A", "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRawHttpServer srv(c.response);
        JobPtr j = NewJob("http://127.0.0.1:" + std::to_string(srv.Port()), srv.Url("/r.htm"), false);
        RunJob(*j);
        EXPECT_EQ(j->Status, c.status);
        EXPECT_EQ(j->ContentType, c.contentType);
        EXPECT_EQ(j->LastModified, c.lastModified);
        EXPECT_EQ(j->ContentLength, c.contentLength);
        // Of the accepted answers, only the first has a title to compare.
        if (c.status == "OK" && c.contentLength == "30") {
            EXPECT_EQ(j->Description, "Raw");
        }
        // The wording of the reason comes from the client, so the test asks only that there is
        // one.
        if (c.status == "Error") {
            EXPECT_FALSE(j->Description.empty());
        }
        // One request head per job shows that a refused answer is not asked for again.
        EXPECT_EQ(srv.Heads().size(), 1u);
    }
}

TEST(CrawlerThread, NothingAfterTheSchemeOrARefusedUrlFailsWithoutARequest) {
    // The three forms are a scheme with a single slash, a scheme with nothing after it, and an
    // address without a scheme.
    for (const char* url : {"http:/x", "http://", "127.0.0.1/x"}) {
        for (bool crawl : {false, true}) {
            SCOPED_TRACE(std::string(url) + (crawl ? " crawl" : " check"));
            JobPtr j = NewJob("http://127.0.0.1", url, crawl);
            auto t0 = Clock::now();
            RunJob(*j);
            // The job's own time-out is 10 seconds, so an end within 2 shows that it did not wait
            // for the network.
            EXPECT_LT(MsSince(t0), 2000);
            EXPECT_EQ(j->Status, "Error");
            EXPECT_EQ(j->Description, "Invalid Host");
            // The failure takes the place of the server's status line, and status and description
            // are split from it by the same rules as a real one.
            EXPECT_EQ(j->StatusLine, kInvalidHostText);
            EXPECT_TRUE(j->Headers.Empty());
            EXPECT_EQ(j->ContentLength, "N/A");
        }
    }
    // URLs the client refuses fail the same way, with the client's reason.
    for (const char* url : {"ftp://127.0.0.1/x", "http://127.0.0.1:99999/", "mailto://x"}) {
        for (bool crawl : {false, true}) {
            SCOPED_TRACE(std::string(url) + (crawl ? " crawl" : " check"));
            JobPtr j = NewJob("http://127.0.0.1", url, crawl);
            RunJob(*j);
            EXPECT_EQ(j->Status, "Error");
            EXPECT_FALSE(j->Description.empty());
            // The number and words inside the line depend on the client, so the test looks no
            // further than the opening bracket.
            EXPECT_EQ(j->StatusLine.substr(0, 1), "[");
            EXPECT_TRUE(j->Headers.Empty());
        }
    }
}

// A crawl request the client follows to another page: the policy decides whether that page
// may yield links.
TEST(CrawlerThread, CrawlRedirectFollowsThePolicy) {
    TestHttpServer srv;
    // The location is a bare path, yet the recorded target is expected as a full address, so it
    // has to be resolved against the requested URL.
    ScriptedResponse moved = Answer("", 301);
    moved.location = "/b/";
    srv.Route("/a/", moved);
    srv.Route("/b/", Answer("<title>B</title><a href='c.htm'>c</a><a name='n'></a>"));
    struct Case {
        const char* name;
        bool stayInStartDir;
        std::string excludedPrefix;
        bool links;
    } cases[] = {
        {"target outside the start folder", true, "", false},
        {"target inside the site", false, "", true},
        {"target under an excluded prefix", false, "/b", false},
        {"empty excluded prefix line", false, "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobPtr j = NewJob(srv.Origin(), srv.Url("/a/"), true);
        // Replaces the site-wide start folder set by NewJob. With /a/ as the start folder, the
        // target /b/ lies outside it but still inside the site.
        j->StartDir = srv.Url("/a/");
        j->StayInStartDir = c.stayInStartDir;
        j->ValBookmarks = true;
        // In the table "-" stands for an empty line in the prefix list and "" for no line at all.
        // An empty text is a prefix of every address, so the policy has to skip it or it would
        // exclude the whole site.
        if (c.excludedPrefix == "-")
            j->ExcludedPrefixes.Add("");
        else if (!c.excludedPrefix.empty())
            j->ExcludedPrefixes.Add(srv.Url(c.excludedPrefix));
        j->ReportAllUrls = true;
        RunJob(*j);
        // The policy governs links and nothing else: in all four cases the status, title and
        // anchors still come from the target page, even where its links are dropped.
        EXPECT_EQ(j->Status, "OK");
        EXPECT_TRUE(j->Redirected);
        EXPECT_EQ(j->RedirectTarget, srv.Url("/b/"));
        EXPECT_EQ(j->Description, "B");
        EXPECT_EQ(Items(j->Anchors), std::vector<std::string>{"n"});
        if (c.links) {
            // Resolved against the target, not the requested URL.
            EXPECT_EQ(Items(j->CrawlLinks), std::vector<std::string>{srv.Url("/b/c.htm")});
        } else {
            EXPECT_TRUE(j->CrawlLinks.Empty());
            EXPECT_TRUE(j->CheckLinks.Empty());
        }
    }
    // A check follows too, but records no redirect.
    JobPtr j = NewJob(srv.Origin(), srv.Url("/a/"), false);
    RunJob(*j);
    EXPECT_EQ(j->Status, "OK");
    EXPECT_EQ(j->Description, "B");
    EXPECT_FALSE(j->Redirected);
    EXPECT_EQ(j->RedirectTarget, "");
}

// One set of scope rules serves the controller, the jobs and the extractor: the crawl scope,
// the returned scope and the redirect policy built on the crawl scope.
TEST(CrawlScope, CrawlReturnedAndRedirectScopes) {
    prowl::TExtractorSettings s;
    s.SiteRoot = "http://h";
    s.StartDir = "http://h/a/";
    s.ExcludedPrefixes.Add("");
    s.ExcludedPrefixes.Add("HTTP://h/private");
    struct Case {
        std::string url;
        bool stayOnSite, stayInStartDir, crawl, redirect;
    } cases[] = {
        {"http://h/b/", false, false, true, true},
        {"http://h/b/", true, false, true, true},
        {"http://h/b/", true, true, false, false},       // on the site, outside the start folder
        {"http://h/b/", false, true, false, false},
        {"http://H/A/x.htm", true, true, true, true},
        {"http://h/private/x.htm", false, false, true, false},   // excluded: checked, never followed
        {"http://other/x.htm", false, false, true, true},
        {"http://other/x.htm", true, false, false, false},
        {"http://h2/x.htm", true, false, false, false},  // another host, though it begins with the root
        {"http://h.evil.example/", true, false, false, false},
        {"http://h", true, false, true, true},
        {"http://h?q=1", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + " " + std::to_string(c.stayOnSite) + std::to_string(c.stayInStartDir));
        s.StayOnSite = c.stayOnSite;
        s.StayInStartDir = c.stayInStartDir;
        EXPECT_EQ(prowl::InCrawlScope(c.url, s), c.crawl);
        EXPECT_EQ(prowl::RedirectPolicyAllows(c.url, s), c.redirect);
    }

    struct Returned {
        std::string link;
        bool all, startDir, returned;
    } returned[] = {
        {"http://other/x.htm", true, false, true},
        {"http://other/x.htm", false, false, false},
        {"http://h/b/x.htm", false, false, true},
        {"http://h/b/x.htm", false, true, false},        // on the site, outside the start folder
        {"http://H/a/x.gif<|img|>", false, true, true},  // tested with its marker
        {"http://h/a/x.htm#top", false, true, true},
        {"http://hh/a/x.htm", false, false, false},
    };
    for (const Returned& r : returned) {
        SCOPED_TRACE(r.link);
        s.ReportAllUrls = r.all;
        s.ReturnedScopeStartDir = r.startDir;
        EXPECT_EQ(prowl::InReturnedScope(r.link, s), r.returned);
    }
}

TEST(CrawlerDM, RedirectRecordedFromTheStatusText) {
    struct Case {
        int code;
        std::string text;
        bool recorded;
        std::string target;
    } cases[] = {
        {110, "Redirecting to http://h/x.htm", true, "http://h/x.htm"},
        {110, "  http://h/y.htm  ", true, "http://h/y.htm"},
        {110, "moved\thttps://h:8443/z?q=1", true, "https://h:8443/z?q=1"},
        {110, "Redirecting to nowhere", false, ""},
        {110, "Redirecting to ftp://h/file", false, ""},    // not a target the client takes
        {110, "Redirecting to http://", false, ""},
        {100, "Redirecting to http://h/x.htm", false, ""},  // another code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new object for each row, so that a redirect recorded by one cannot pass for the result
        // of the next.
        TCrawlerDM dm;
        // The handler is called as the client would call it, without a request. The target is the
        // address found in the text, wherever it stands: it may follow words and a blank or a tab,
        // and blanks around it are cut off. Text without a usable http or https address records
        // nothing.
        dm.ickHTTP1Status(c.code, c.text);
        EXPECT_EQ(dm.Redirected, c.recorded);
        EXPECT_EQ(dm.RedirectTarget, c.target);
    }
}

// A body sent in 7-byte pieces that split tags and marked-section tokens: the piece-by-piece
// check parse sees the same title and anchors as the crawl's whole-body parse.
TEST(CrawlerThread, PieceByPieceParsingMatchesWholeBody) {
    TestHttpServer srv;
    // The anchors cover different spellings: id on several tags, name on a link, blanks around the
    // equals sign, and a self-closing tag. The second one sits between marked-section tokens,
    // whose contents must still count.
    const std::string page =
        "<html><head><title>Split Title Text</title></head><body>"
        "<div id='one'>1</div><![if !IE]><p id='two'>2</p><![endif]>"
        "<a name='three' href='x.htm'>3</a><span id = \"four\" >4</span>"
        "<![CDATA[ x ]]><em id='five'/></body></html>";
    // Shifting the page by 0 to 6 bytes puts every piece boundary everywhere once.
    for (int shift = 0; shift < 7; ++shift) {
        SCOPED_TRACE(shift);
        std::string path = "/s" + std::to_string(shift) + ".htm";
        // With shift 0 the first piece is "<html><"; with shift 3 it is three blanks and "<htm",
        // so the cut falls inside the tag. Seven shifts are enough because the pieces are 7 bytes
        // long, and an eighth would repeat the first set of cuts.
        ScriptedResponse r = Answer(std::string(static_cast<size_t>(shift), ' ') + page);
        r.chunkSize = 7;
        // The pause keeps the pieces from being sent in one burst. The connection may still join
        // some of them on the way, so the test expects equal results and not a number of pieces.
        r.chunkDelayMs = 1;
        srv.Route(path, r);
        std::vector<std::string> anchors[2];
        std::string titles[2];
        // Index 0 is the check and index 1 the crawl, in both arrays.
        for (int crawl = 0; crawl < 2; ++crawl) {
            JobPtr j = NewJob(srv.Origin(), srv.Url(path), crawl == 1);
            j->ValBookmarks = true;
            RunJob(*j);
            ASSERT_EQ(j->Status, "OK");
            anchors[crawl] = Items(j->Anchors);
            titles[crawl] = j->Description;
        }
        EXPECT_EQ(titles[0], "Split Title Text");
        EXPECT_EQ(titles[0], titles[1]);
        // The order is that of the page. The extra parentheses are needed because the macro would
        // otherwise take the commas in the braces as separators between its arguments.
        EXPECT_EQ(anchors[1], (std::vector<std::string>{"one", "two", "three", "four", "five"}));
        EXPECT_EQ(anchors[0], anchors[1]);
    }
}

TEST(CrawlerThread, StoppedDuringARequestReturnsQuicklyWithNoResults) {
    TestHttpServer srv;
    srv.Route("/held.htm", Held(kHomePage));
    // Counts over both passes: the server goes on holding the first request after its job was
    // stopped, so the second pass has to wait for two.
    int held = 0;
    for (bool crawl : {false, true}) {
        SCOPED_TRACE(crawl ? "crawl" : "check");
        JobPtr j = NewJob(srv.Origin(), srv.Url("/held.htm"), crawl);
        // Far longer than the 2 seconds allowed below, so a quick end can come from StopJob and
        // not from the time-out.
        j->Timeout = 30;
        j->ValBookmarks = true;
        j->Resume();
        // The server holds every request it got so far.
        ASSERT_TRUE(srv.WaitForRunning(++held, 5000));
        auto t0 = Clock::now();
        j->StopJob();
        ASSERT_TRUE(WaitFinished(*j, 2000));
        EXPECT_LT(MsSince(t0), 2000);
        // A stopped job is not a failed one: its fields keep the values they had before the start,
        // and the status is empty, not "Error".
        EXPECT_EQ(j->Status, "");
        EXPECT_EQ(j->Description, "");
        EXPECT_EQ(j->StatusLine, "");
        EXPECT_EQ(j->ContentType, "N/A");
        EXPECT_TRUE(j->Anchors.Empty());
        EXPECT_TRUE(j->CrawlLinks.Empty());
        EXPECT_TRUE(j->CheckLinks.Empty());
        EXPECT_TRUE(j->Headers.Empty());
    }
    // Stopped before it starts: it returns at once and sends nothing.
    JobPtr j = NewJob(srv.Origin(), srv.Url("/held.htm"), false);
    j->StopJob();
    auto t0 = Clock::now();
    // The job still has to be resumed after the stop, since the finished flag is set only when its
    // thread has ended and the handler has run.
    RunJob(*j, 2000);
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(j->Status, "");
    // The loop above sent one request per pass, so the count must still be 2.
    EXPECT_EQ(srv.RequestCount("/held.htm"), held);
}

TEST(CrawlerThread, FreeJobOfAJobNeverStarted) {
    // A bare pointer, because the test calls FreeJob itself and a JobPtr would call it a second
    // time.
    TCrawlerThread* j = new TCrawlerThread;
    j->Url = "http://127.0.0.1:1/";
    auto t0 = Clock::now();
    j->FreeJob();
    EXPECT_LT(MsSince(t0), 1000);
}

TEST(CrawlerThread, ServerThatNeverAnswersEndsAtTheTimeOut) {
    TestHttpServer srv;
    srv.Route("/silent.htm", Held(""));
    JobPtr j = NewJob(srv.Origin(), srv.Url("/silent.htm"), false);
    j->Timeout = 1;
    auto t0 = Clock::now();
    RunJob(*j, 10000);
    int ms = MsSince(t0);
    // The lower limit shows that the job really waited and did not fail at once, with 100 ms left
    // for timer inaccuracy. The upper one lies below the 10 seconds NewJob sets, so the job's own
    // value of 1 must have been used.
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 6000);
    EXPECT_EQ(j->Status, "Error");
    EXPECT_FALSE(j->Description.empty());
    EXPECT_EQ(j->ContentLength, "N/A");
    srv.ReleaseHeld();
}

// Web credentials answer the scanned site's challenge and are never sent to another host.
TEST(CrawlerThread, WebCredentialsOnlyForTheScannedSite) {
    TestHttpServer site, other;
    // Gives the page to a request with exactly the expected Authorization value and answers any
    // other with a 401 and a Basic challenge. Both servers use it, so the other host asks for
    // credentials too and the job has a reason to be tempted.
    auto guarded = [](const RecordedRequest& r) {
        if (r.Header("Authorization") == "Basic dXNlcjpzZWNyZXQ=") return Answer("<title>Inside</title>");
        ScriptedResponse deny = Answer("login first", 401);
        deny.headers = {{"WWW-Authenticate", "Basic realm=\"site\""}};
        return deny;
    };
    site.Route("/private.htm", TestHttpServer::Handler(guarded));
    other.Route("/private.htm", TestHttpServer::Handler(guarded));
    for (bool crawl : {false, true}) {
        JobPtr j = NewJob(site.Origin(), site.Url("/private.htm"), crawl);
        j->WebUser = "user";
        j->WebPassword = "secret";
        RunJob(*j);
        EXPECT_EQ(j->Status, "OK");
        EXPECT_EQ(j->Description, "Inside");

        // The site root is still the first server's while the address is the other's, as when a
        // scan checks an outside link.
        JobPtr k = NewJob(site.Origin(), other.Url("/private.htm"), crawl);
        k->WebUser = "user";
        k->WebPassword = "secret";
        RunJob(*k);
        EXPECT_EQ(k->Status, "401");
        EXPECT_EQ(k->Description, "Unauthorized");
    }
    // Looks at every request the other server recorded, so credentials sent in a second try after
    // the challenge would be found as well.
    for (const RecordedRequest& r : other.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
}

TEST(CrawlerThread, HttpsWithTheJobsSecurityFlags) {
    // Each refused certificate appears twice, with and without its flag, so the flag alone
    // explains the different outcome.
    struct Case {
        const char* name;
        TlsCert cert;
        int flags;
        bool ok;
    } cases[] = {
        {"trusted certificate", TlsCert::CaSigned, 0, true},
        {"self-signed refused", TlsCert::SelfSigned, 0, false},
        {"self-signed allowed by flag 16", TlsCert::SelfSigned, 16, true},
        {"wrong host refused", TlsCert::WrongHost, 0, false},
        {"wrong host allowed by flag 1", TlsCert::WrongHost, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer srv(c.cert);
        srv.Route("/d/p.htm", Answer(kHomePage));
        JobPtr j = NewJob(srv.Origin(), srv.Url("/d/p.htm"), true);
        // Names the authority that signed the first certificate, which is why that one passes with
        // no flags set.
        j->CAFile = TestCaFile();
        j->SecurityFlags = c.flags;
        RunJob(*j);
        if (c.ok) {
            EXPECT_EQ(j->Status, "OK");
            EXPECT_EQ(j->Description, "Home");
            EXPECT_EQ(Items(j->CrawlLinks), std::vector<std::string>{srv.Url("/d/x.htm")});
        } else {
            // A refused certificate ends the fetch before any answer arrives, so the header fields
            // keep their defaults and there is no page to take links from.
            EXPECT_EQ(j->Status, "Error");
            EXPECT_TRUE(j->CrawlLinks.Empty());
            EXPECT_EQ(j->ContentType, "N/A");
        }
    }
}

TEST(CrawlerThread, ProxyAndTheScansCookies) {
    TestHttpServer srv;
    ScriptedResponse login = Answer("<title>In</title>");
    login.headers = {{"Set-Cookie", "sid=abc123; Path=/"}};
    srv.Route("/login.htm", login);
    srv.Route("/page.htm", Answer("<title>Page</title>"));
    // The user and password here must match the ones given to the jobs below, or the proxy turns
    // them away.
    TestProxy proxy("pu:pp");
    auto store = std::make_shared<plat::TCookieStore>();
    // The order matters: the first page sets the cookie that the second request is expected to
    // send back.
    for (const char* path : {"/login.htm", "/page.htm"}) {
        JobPtr j = NewJob(srv.Origin(), srv.Url(path), false);
        // The jobs are separate objects, and this shared store is what carries the cookie from one
        // to the other.
        j->CookieStore = store;
        j->ProxyServer = proxy.Address();
        j->ProxyUser = "pu";
        j->ProxyPassword = "pp";
        RunJob(*j);
        EXPECT_EQ(j->Status, "OK") << path;
    }
    // The name and value are sent back, but not the Path attribute.
    EXPECT_EQ(srv.LastRequest().Header("Cookie"), "sid=abc123");
    auto lines = proxy.RequestLines();
    ASSERT_FALSE(lines.empty());
    // A request through a proxy names the full address where a direct one would name just the
    // path. The last line is compared, so the earlier ones for the login page do not matter.
    EXPECT_EQ(lines.back(), "GET " + srv.Url("/page.htm") + " HTTP/1.1");
    // Taken before the direct request, so that an unchanged count proves the proxy was not used.
    int viaProxy = proxy.RequestCount();
    // Without a proxy server the proxy's user is not used: the request goes direct.
    JobPtr j = NewJob(srv.Origin(), srv.Url("/page.htm"), false);
    j->ProxyUser = "pu";
    RunJob(*j);
    EXPECT_EQ(j->Status, "OK");
    EXPECT_EQ(proxy.RequestCount(), viaProxy);
}

// Many jobs at once, as a scan runs them: each owns its worker, nothing is shared.
TEST(CrawlerThread, TwoHundredJobsNineAtATime) {
    TestHttpServer srv;
    const int kJobs = 200, kParallel = 9;
    for (int i = 0; i < kJobs; ++i) {
        std::string n = std::to_string(i);
        srv.Route("/p" + n + ".htm",
                  Answer("<title>T" + n + "</title><a href='q" + n + ".htm' id='a" + n + "'>x</a>"));
    }
    std::vector<JobPtr> running;
    int started = 0, done = 0;
    auto t0 = Clock::now();
    // The time limit turns a job that hangs into a failed count at the end instead of a test that
    // never returns.
    while (done < kJobs && MsSince(t0) < 120000) {
        while (started < kJobs && static_cast<int>(running.size()) < kParallel) {
            int i = started++;
            // Two of every three jobs crawl, and the multiples of 3 check. Of those checks the
            // even ones use HEAD: jobs 0, 6 and 12 do, while 3 and 9 use GET.
            JobPtr j = NewJob(srv.Origin(), srv.Url("/p" + std::to_string(i) + ".htm"), i % 3 != 0);
            j->UseHead = i % 3 == 0 && i % 2 == 0;
            j->ValBookmarks = true;
            // Carries the job's number, since its position in the vector changes whenever an
            // earlier job is removed.
            j->LinkKind = std::to_string(i);
            j->Resume();
            running.push_back(std::move(j));
        }
        plat::Application::ProcessMessages();
        // The index moves on only past a job that is still running. After a removal the next job
        // has slid into the same place, and a step forward would skip it.
        for (size_t k = 0; k < running.size();) {
            if (!running[k]->IsFinished()) {
                ++k;
                continue;
            }
            TCrawlerThread& j = *running[k];
            int i = std::stoi(j.LinkKind);
            std::string n = std::to_string(i);
            EXPECT_EQ(j.Status, "OK") << i;
            EXPECT_EQ(j.Description, j.UseHead ? "" : "T" + n) << i;
            if (j.CrawlMode) {
                EXPECT_EQ(Items(j.CrawlLinks), std::vector<std::string>{srv.Url("/q" + n + ".htm")}) << i;
            }
            ++done;
            // Removing the entry frees the job, so the reference j must not be used after this
            // line.
            running.erase(running.begin() + static_cast<long>(k));
        }
        plat::Sleep(1);
    }
    EXPECT_EQ(done, kJobs);
    // An upper limit and not an exact value, because how many requests overlap depends on timing.
    EXPECT_LE(srv.MaxConcurrent(), kParallel);
    // Exactly one request for each job: a HEAD check is not followed by a GET, and nothing is
    // fetched twice.
    EXPECT_EQ(srv.RequestCount(), kJobs);
}
