// The scan's URL table as the rows show it: one row per URL whatever its letter case, the row
// that answers a long URL, links too long for the queues, bookmark targets beside their pages,
// rows reordered while the scan runs, and a table that starts clean at every scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/resultlist.h"
#include "crawl/CrawlerMainf.h"
#include "platform/thread.h"
#include "tests/app/stoppingresults.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::ScriptedResponse;
using Lines = std::vector<std::string>;

ScriptedResponse Html(const std::string& title, const std::string& body) {
    ScriptedResponse r;
    r.body = "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
    return r;
}

std::string A(const std::string& href) { return "<a href=\"" + href + "\">x</a>"; }

// A result list that reverses its rows after a number of results, as a click on a column
// header does while a scan runs.
class ReorderingResults : public prowl::TResultList {
public:
    using prowl::TResultList::TResultList;
    int ReorderAt = 0, Seen = 0;
    void UpdateLinkResult(const std::string& url, const std::string& referrer, const std::string& description,
                          const std::string& status, const std::string& contentType, const std::string& size,
                          const std::string& lastModified, bool onlyReferrer, const std::string& anchors) override {
        prowl::TResultList::UpdateLinkResult(url, referrer, description, status, contentType, size, lastModified,
                                             onlyReferrer, anchors);
        if (++Seen != ReorderAt) return;
        std::vector<int> order(static_cast<size_t>(Count()));
        for (int i = 0; i < Count(); ++i) order[static_cast<size_t>(i)] = Count() - 1 - i;
        ReorderRows(order);
    }
};

class UrlTableScan : public ::testing::Test {
protected:
    UrlTableScan() {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        plat::Application::SetUiThread();
    }
    std::string Folder() const { return app.path() + "/"; }
    std::string Path(const std::string& url) const {
        return url.rfind(srv.Origin(), 0) == 0 ? url.substr(srv.Origin().size()) : url;
    }
    void Run(prowl::TCrawlerMain& ctl, const std::string& path, int levels, int jobs) {
        testsupport::RunWithoutPause(ctl, srv.Url(path), levels, jobs);
    }
    // Each row as "path status links-in <- referrer paths", in list order; the referrers in
    // their order, or sorted where parallel jobs may find them in any order.
    Lines Rows(const prowl::TResultList& list, bool sortReferrers = false) const {
        Lines out;
        for (int r = 0; r < list.Count(); ++r) {
            const prowl::ResultItem item = list.Items(r);
            std::string line = Path(item.Caption) + " " + item.SubItem(prowl::siStatus) + " " +
                               item.SubItem(prowl::siLinksIn) + " <-";
            Lines refs;
            for (size_t i = prowl::siFirstReferrer; i < item.SubItems.size(); ++i)
                refs.push_back(Path(std::string(prowl::ReferrerUrl(item.SubItems[i]))));
            if (sortReferrers) refs = Sorted(refs);
            for (const std::string& ref : refs) line += " " + ref;
            out.push_back(line);
        }
        return out;
    }
    static Lines Sorted(Lines v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    testsupport::TempDir app, config;
    testsupport::TestHttpServer srv;
};

// Two spellings of one URL make one row, under the spelling found first, with both pages as
// its referrers; the page is fetched once.
TEST_F(UrlTableScan, LetterCaseMakesNoSecondRow) {
    srv.Route("/s/index.htm", Html("Start", A("a.htm") + A("b.htm") + A("Shared.htm")));
    srv.Route("/s/a.htm", Html("A", A("SHARED.HTM")));
    srv.Route("/s/b.htm", Html("B", A("shared.htm")));
    srv.Route("/s/Shared.htm", Html("Shared", ""));
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        prowl::TResultList rows(Folder());
        prowl::TCrawlerMain ctl(Folder(), rows);
        const int before = srv.RequestCount("/s/Shared.htm");
        Run(ctl, "/s/index.htm", 2, jobs);
        EXPECT_EQ(Sorted(Rows(rows, true)), (Lines{"/s/Shared.htm OK 3 <- /s/a.htm /s/b.htm /s/index.htm",
                                             "/s/a.htm OK 1 <- /s/index.htm", "/s/b.htm OK 1 <- /s/index.htm",
                                             "/s/index.htm OK 0 <- "}));
        EXPECT_EQ(srv.RequestCount("/s/Shared.htm") - before, 1);
        EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url("/s/index.htm")), prowl::siLinksOut), "3");
    }
}

// A link of 256 characters or more gets its row but stays out of the queues: it is never
// checked. One of 255 characters is.
TEST_F(UrlTableScan, LinksTooLongForTheQueuesAreNotChecked) {
    const std::string base = srv.Url("/l/");
    const std::string fits = "/l/" + std::string(255 - base.size(), 'f');
    const std::string tooLong = "/l/" + std::string(256 - base.size(), 'g');
    ASSERT_EQ(srv.Url(fits).size(), 255u);
    ASSERT_EQ(srv.Url(tooLong).size(), 256u);
    srv.Route("/l/index.htm", Html("Start", A(srv.Url(fits)) + A(srv.Url(tooLong))));
    srv.Route(fits, Html("Fits", ""));
    srv.Route(tooLong, Html("Long", ""));
    prowl::TResultList rows(Folder());
    prowl::TCrawlerMain ctl(Folder(), rows);
    Run(ctl, "/l/index.htm", 1, 2);
    EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url(fits)), prowl::siStatus), "OK");
    EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url(tooLong)), prowl::siStatus), "Unread");
    EXPECT_EQ(srv.RequestCount(fits), 1);
    EXPECT_EQ(srv.RequestCount(tooLong), 0);
}

// Rows left from before the scan: a short URL listed twice takes its referrers in the first
// of its rows, a URL of 255 characters or more in the last.
TEST_F(UrlTableScan, RowsFromBeforeTheScanAnswerByTheLookUpRules) {
    const std::string base = srv.Url("/o/");
    const std::string longPath = "/o/" + std::string(300 - base.size(), 'q');
    srv.Route("/o/index.htm", Html("Start", A(srv.Url("/o/short.htm")) + A(srv.Url(longPath))));
    prowl::TResultList rows(Folder());
    auto item = [](const std::string& url, const std::string& title) {
        prowl::ResultItem it;
        it.Caption = url;
        it.SubItems.assign(prowl::siFirstReferrer, "");
        it.SubItems[prowl::siDescription] = title;
        it.SubItems[prowl::siLinksIn] = "0";
        return it;
    };
    std::string upperLong = srv.Url(longPath);
    std::transform(upperLong.begin(), upperLong.end(), upperLong.begin(), ::toupper);
    rows.AddItem(item(srv.Url("/o/short.htm"), "first short"));
    rows.AddItem(item(srv.Url(longPath), "first long"));
    rows.AddItem(item(srv.Url("/O/SHORT.HTM"), "second short"));
    rows.AddItem(item(upperLong, "second long"));
    prowl::TCrawlerMain ctl(Folder(), rows);
    Run(ctl, "/o/index.htm", 0, 1);
    ctl.CurrentPage = srv.Url("/o/index.htm");
    ctl.ReportFoundLink(srv.Url("/o/short.htm"), "htm");
    ctl.ReportFoundLink(srv.Url(longPath), "htm");
    ASSERT_EQ(rows.Count(), 5);
    EXPECT_EQ(rows.SubItem(0, prowl::siLinksIn), "1");
    EXPECT_EQ(rows.SubItem(1, prowl::siLinksIn), "0");
    EXPECT_EQ(rows.SubItem(2, prowl::siLinksIn), "0");
    EXPECT_EQ(rows.SubItem(3, prowl::siLinksIn), "1");
}

// A bookmark link and its page are rows of their own; the bookmark is checked against the
// page's anchors, the page fetched once.
TEST_F(UrlTableScan, BookmarkTargetBesideItsPage) {
    srv.Route("/b/index.htm", Html("Start", A("p.htm#sec") + A("p.htm") + A("p.htm#none")));
    srv.Route("/b/p.htm", Html("P", "<a name=\"sec\"></a>" + A("index.htm")));
    prowl::TResultList rows(Folder());
    prowl::TCrawlerMain ctl(Folder(), rows);
    ctl.ValBookmarks = true;
    Run(ctl, "/b/index.htm", 2, 2);
    EXPECT_EQ(Sorted(Rows(rows)), (Lines{"/b/index.htm OK 1 <-  /b/p.htm", "/b/p.htm OK 1 <- /b/index.htm",
                                         "/b/p.htm#none Failed 1 <- /b/index.htm",
                                         "/b/p.htm#sec OK 1 <- /b/index.htm"}));
    EXPECT_EQ(srv.RequestCount("/b/p.htm"), 1);
}

// Rows reordered in the middle of a scan: what follows still reaches the right rows.
TEST_F(UrlTableScan, RowsReorderedDuringTheScan) {
    srv.Route("/r/index.htm", Html("Start", A("a.htm") + A("b.htm") + A("c.htm")));
    srv.Route("/r/a.htm", Html("A", A("b.htm") + A("d.htm")));
    srv.Route("/r/b.htm", Html("B", A("c.htm") + A("d.htm")));
    srv.Route("/r/c.htm", Html("C", A("a.htm")));
    srv.Route("/r/d.htm", Html("D", ""));
    const Lines expected = {"/r/a.htm OK 2 <- /r/index.htm /r/c.htm", "/r/b.htm OK 2 <- /r/index.htm /r/a.htm",
                            "/r/c.htm OK 2 <- /r/index.htm /r/b.htm", "/r/d.htm OK 2 <- /r/a.htm /r/b.htm",
                            "/r/index.htm OK 0 <- "};
    for (int at : {1, 2, 3, 5}) {
        SCOPED_TRACE(at);
        ReorderingResults rows(Folder());
        rows.ReorderAt = at;
        prowl::TCrawlerMain ctl(Folder(), rows);
        Run(ctl, "/r/index.htm", 3, 1);
        EXPECT_EQ(Sorted(Rows(rows)), expected);
    }
}

// The table belongs to one scan: a second scan of the same site, into the emptied list or
// into the rows of the first, finds and fetches everything again, once, and adds no rows.
TEST_F(UrlTableScan, EveryScanStartsClean) {
    srv.Route("/c/index.htm", Html("Start", A("a.htm") + A("b.htm")));
    srv.Route("/c/a.htm", Html("A", A("b.htm")));
    srv.Route("/c/b.htm", Html("B", ""));
    const Lines expected = {"/c/a.htm OK 1 <- /c/index.htm", "/c/b.htm OK 2 <- /c/index.htm /c/a.htm",
                            "/c/index.htm OK 0 <- "};
    prowl::TResultList rows(Folder());
    for (bool clear : {false, true, false}) {
        SCOPED_TRACE(clear);
        if (clear) rows.Clear();
        prowl::TCrawlerMain ctl(Folder(), rows);   // one controller per scan, as the Start command makes
        const int before = srv.RequestCount();
        Run(ctl, "/c/index.htm", 2, 2);
        EXPECT_EQ(Sorted(Rows(rows)), expected);
        EXPECT_EQ(srv.RequestCount() - before, 3);
        EXPECT_EQ(ctl.Urls.Size(), 0u);   // emptied with the queue database at the end
    }
}

// A scan stopped in the middle leaves nothing behind for the next one.
TEST_F(UrlTableScan, ScanAfterAStoppedScanIsComplete) {
    std::string links;
    for (int i = 0; i < 12; ++i) {
        const std::string p = "/t/p" + std::to_string(i) + ".htm";
        links += A(p);
        srv.Route(p, Html("P" + std::to_string(i), A("index.htm")));
    }
    srv.Route("/t/index.htm", Html("Start", links));
    testsupport::StoppingResults rows(Folder());
    {
        prowl::TCrawlerMain ctl(Folder(), rows);
        rows.Controller = &ctl;
        rows.StopAfter = 4;
        Run(ctl, "/t/index.htm", 2, 2);
        ASSERT_TRUE(ctl.StopRequested);
        rows.Controller = nullptr;
    }
    rows.Clear();
    prowl::TCrawlerMain ctl(Folder(), rows);
    Run(ctl, "/t/index.htm", 2, 2);
    ASSERT_EQ(rows.Count(), 13);
    for (int r = 0; r < rows.Count(); ++r) EXPECT_EQ(rows.SubItem(r, prowl::siStatus), "OK") << r;
    EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url("/t/index.htm")), prowl::siLinksIn), "12");
}

}  // namespace
