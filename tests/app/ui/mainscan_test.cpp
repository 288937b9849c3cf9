// The scan commands of the main window, end to end: Start against a site on 127.0.0.1 with the
// window's event pump running, rows and counters as they grow, Stop, the summary dialog, a
// failing set-up, the login form, the start URL's checks and Clear.
#include "app/ui/mainf.h"
#include "app/ui/scancomplete.h"
#include "app/scansettings.h"
#include "crawl/CrawlerMainf.h"
#include "crawl/ui/crawlfrmauthf.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/httpserver.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace prowl;
using testsupport::ScriptedResponse;

namespace {

// The defaults describe an HTML page answered at once, so a route spells out only what differs.
ScriptedResponse Resp(int status, const std::string& body, int delayMs = 0, const std::string& type = "text/html") {
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    r.delayMs = delayMs;
    return r;
}

// The texts of the summary form, copied while it is open, because the form is only at hand inside
// the runModal hook.
struct Summary {
    std::string pcrawled, lfound, efound, ttime, atime;
    bool reportEnabled = false, siteMapEnabled = false;
};

// A test usually stores settings, creates the window and clicks Start. That click runs the whole
// scan and returns when it has ended, so anything that must happen during a scan comes from a
// timer or from the dialog hooks. Messages, summaries and opened URLs are collected for checking
// afterwards.
class MainScanTest : public ::testing::Test {
protected:
    testsupport::TempDir app, config;
    testsupport::TestHttpServer srv;
    testsupport::ScriptedPrompts prompts;
    std::vector<std::pair<MsgKind, std::string>> messages;
    std::vector<Summary> summaries;
    std::vector<std::string> opened;
    std::vector<std::string> chosen;   // the files the save dialogs choose, in turn
    // What a modal dialog other than the summary answers (the login form).
    std::function<int(QDialog&)> otherDialog = [](QDialog&) { return int(QDialog::Rejected); };
    // Runs while the summary is open (its buttons).
    std::function<void(TForm1&)> onSummary;

    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        InstallGuiPump();
    }
    // The window is a local of each test body and is already gone when this runs, so the pump is
    // not taken away under a live window.
    void TearDown() override { RemoveGuiPump(); }

    // The configuration folder starts empty, so opening the key has to create it. A later call
    // overwrites values of the same name and keeps the others. A failed ASSERT leaves only this
    // helper, not the calling test.
    void Store(const std::vector<std::pair<std::string, std::string>>& values) {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kProwlixKey, true));
        for (const auto& [name, value] : values) reg.WriteString(name, value);
        reg.CloseKey();
    }

    // The hooks hold a pointer to the fixture, so the window must not outlive the test it was
    // created in.
    std::unique_ptr<Tmain> Create() {
        TmainOptions o;
        o.appFolder = app.path() + "/";
        o.programPath = app.path() + "/prowlscan";
        o.hooks.message = [this](MsgKind k, const std::string& t) { messages.emplace_back(k, t); };
        o.hooks.openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // Hands out the names in chosen from front to back. Once they are used up it answers
        // false, like a cancelled dialog.
        o.hooks.saveFile = [this](plat::TFileDialog& d) {
            if (chosen.empty()) return false;
            d.FileName = chosen.front();
            chosen.erase(chosen.begin());
            return true;
        };
        o.prompts = &prompts;
        // Stands in for running a modal dialog, so no test waits for a user. The summary form is
        // recorded and accepted at once; every other dialog goes to otherDialog, which rejects
        // unless a test replaces it.
        o.runModal = [this](QDialog& d) {
            if (auto* s = qobject_cast<TForm1*>(&d)) {
                summaries.push_back({s->pcrawled->text().toStdString(), s->lfound->text().toStdString(),
                                     s->efound->text().toStdString(), s->ttime->text().toStdString(),
                                     s->atime->text().toStdString(), s->Button2->isEnabled(),
                                     s->Button3->isEnabled()});
                // Called after the texts are recorded, so that buttons clicked in here cannot
                // change what the test compares.
                if (onSummary) onSummary(*s);
                return int(QDialog::Accepted);
            }
            return otherDialog(d);
        };
        auto w = std::make_unique<Tmain>(o);
        w->show();
        return w;
    }

    // A site of a start page, `pages` pages that each link an image and one broken link, and
    // the image; pages from `slowFrom` on answer after slowMs.
    void Site(int pages, int slowFrom = 1 << 30, int slowMs = 0) {
        // With at least one page the scan can find pages + 3 URLs: the start page, the pages, and
        // the image and broken link that all pages share. Site(3) gives 6, Site(40) gives 43. The
        // default slowFrom is beyond any page number, so no page is slow.
        std::string links;
        for (int i = 0; i < pages; ++i) {
            const std::string p = "/p" + std::to_string(i) + ".htm";
            links += "<a href=\"" + p + "\">page</a>";
            // No route is made for gone.htm, so the server answers it with 404, and it is the one
            // error of a full scan.
            srv.Route(p, Resp(200, "<title>Page " + std::to_string(i) + "</title><img src=\"pic.png\">"
                                   "<a href=\"gone.htm\">gone</a>",
                              i >= slowFrom ? slowMs : 0));
        }
        srv.Route("/", Resp(200, "<title>Home</title>" + links));
        srv.Route("/pic.png", Resp(200, "PNG", 0, "image/png"));
    }

    // What must hold once Start has returned, whether the scan completed, failed or was never
    // begun; only the text of the second status panel differs. The checks cover the controls a
    // scan disables, the hidden folder page, the wait cursor and the global CrawlerMain, which
    // must be null again.
    static void Idle(Tmain& w, const char* panel1) {
        EXPECT_FALSE(w.scanRunning);
        EXPECT_TRUE(w.StartButton->isEnabled());
        EXPECT_TRUE(w.cmbUrl->isEnabled());
        EXPECT_TRUE(w.cbAuthForm->isEnabled());
        EXPECT_FALSE(w.Button2->isEnabled());
        EXPECT_TRUE(w.PageControl1->isTabVisible(1));
        EXPECT_TRUE(w.BtnErase->isEnabled());
        EXPECT_TRUE(w.BtnUtilities->isEnabled());
        EXPECT_EQ(w.StatusBar1Panels[1]->text().toStdString(), panel1);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(CrawlerMain, nullptr);
    }
    // A log that was never written reads as empty, so a search for an expected line fails as an
    // ordinary check and not as a file error.
    std::string Log() const {
        const std::string f = app.file("scan.log");
        return plat::FileExists(f) ? plat::ReadFileBytes(f) : "";
    }
};

TEST_F(MainScanTest, RowsAndCountersGrowDuringTheScanAndStopEndsItWithinASecond) {
    // Two quick pages, then pages that take far longer than the test waits.
    Site(40, 2, 8000);
    Store({{"performance", "10"}});   // as shipped
    auto w = Create();
    w->cmbUrl->setEditText(QString::fromStdString(srv.Url("/")));
    w->levelsSpinEdit->setValue(3);
    w->threadsSpinEdit->setValue(3);

    struct Sample {
        int rows;
        std::string done, level, panel1;
        bool stopEnabled, startEnabled, folderTab;
    };
    std::vector<Sample> samples;
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
    QTimer watcher;
    watcher.setInterval(20);
    // This runs inside the Start click below, whenever the scan lets window events through. Every
    // tick records what the window shows at that moment, before it decides about Stop.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        samples.push_back({w->ResultLV->model()->rowCount(), w->DoneStaticText->text().toStdString(),
                           w->RetryStaticText->text().toStdString(), w->StatusBar1Panels[1]->text().toStdString(),
                           w->Button2->isEnabled(), w->StartButton->isEnabled(), w->PageControl1->isTabVisible(1)});
        // The user presses Stop once the quick pages are in and the slow ones are running.
        if (!stoppedAt && w->DoneStaticText->text() == "Done : 3" && srv.Running() >= 1) {
            stoppedAt = std::chrono::steady_clock::now();
            QTest::mouseClick(w->Button2, Qt::LeftButton);
        }
        // CrawlerMain exists only while a scan runs, hence the null check. This ends a scan that
        // never reached the Stop condition, so the test fails instead of hanging.
        if (samples.size() > 1000 && CrawlerMain) CrawlerMain->StopScan();   // 20 s: failed already
    });
    watcher.start();
    const auto started = std::chrono::steady_clock::now();
    QTest::mouseClick(w->StartButton, Qt::LeftButton);   // returns when the scan has ended
    const auto ended = std::chrono::steady_clock::now();
    watcher.stop();

    ASSERT_TRUE(stoppedAt.has_value()) << "the scan ended before Stop";
    EXPECT_LT(std::chrono::duration<double>(ended - *stoppedAt).count(), 1.0);
    // Well below the 8 seconds a slow page takes, so the scan cannot have waited for one to
    // finish.
    EXPECT_LT(std::chrono::duration<double>(ended - started).count(), 5.0);
    ASSERT_GE(samples.size(), 3u);
    // While it ran: Stop on, Start off, the folder page hidden, the rows there as found.
    const Sample& during = samples.front();
    EXPECT_TRUE(during.stopEnabled);
    EXPECT_FALSE(during.startEnabled);
    EXPECT_FALSE(during.folderTab);
    // The start page and its 40 links, and what the two quick pages link.
    EXPECT_EQ(samples.back().rows, 43);
    // A state may last less than the 20 ms between two samples, so it is enough for one sample to
    // have caught it, and either of two values counts for the level and for the done counter.
    bool sawWorking = false, sawLevel = false, sawDoneGrow = false;
    for (const Sample& s : samples) {
        sawWorking |= s.panel1 == "Working...";
        sawLevel |= s.level == "Level : 1V" || s.level == "Level : 1C";
        sawDoneGrow |= s.done == "Done : 1" || s.done == "Done : 2";
    }
    EXPECT_TRUE(sawWorking);
    EXPECT_TRUE(sawLevel);
    EXPECT_TRUE(sawDoneGrow);
    // A stopped scan is summed up and the window is idle again.
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].pcrawled, "Pages Crawled: 3");   // the stopped ones are not counted
    EXPECT_EQ(summaries[0].lfound, "LinksFound: 43");
    // The broken link is among the 43 found but had not been fetched when Stop came, so it is not
    // an error yet.
    EXPECT_EQ(summaries[0].efound, "Errors : 0");
    Idle(*w, "Completed");
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainScanTest, RowsAndCountersArePaintedOncePerScreenRefreshAtMost) {
    auto w = Create();
    // The calls go straight to the interface through which a scan reports its results. No server
    // or worker thread is involved, and the rate of calls is far higher than a real site would
    // give.
    IResultSink& sink = *w;
    int inserts = 0;
    QObject::connect(w->ResultLV->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    const int64_t shownBefore = w->StatusTextsShown();
    QElapsedTimer t;
    t.start();
    // Calls as a scan makes them, with window events run between them all the time.
    int calls = 0;
    // Every turn adds a new URL and completes it, then lets events run, so the window has a chance
    // to repaint each time and must hold back by itself.
    while (t.elapsed() < 400) {
        const std::string url = "http://127.0.0.1/p" + std::to_string(calls++) + ".htm";
        sink.AddFoundLink(nullptr, url, "htm", "", "127.0.0.1", ".htm", "p.htm");
        sink.UpdateLinkResult(url, "", "P", "OK", "text/html", "1", "Unknown", false, "");
        QCoreApplication::processEvents();
    }
    const qint64 ms = t.elapsed();
    const int64_t shown = w->StatusTextsShown() - shownBefore;
    // Enough calls that one repaint for each of them would break the upper limits below.
    ASSERT_GT(calls, 100);
    // Shown while the calls ran, but not at every run of events: once per 40 ms at most.
    EXPECT_GE(shown, 2);
    // The limit follows the time really taken: 400 ms allow 400 / 40 + 2 = 12 repaints, the 2
    // leaving room for the first and last one. A slow machine raises the limit along with the
    // time.
    EXPECT_LE(shown, ms / 40 + 2);
    EXPECT_GE(inserts, 2);
    EXPECT_LE(inserts, ms / 40 + 2);
    // Within a refresh of the last call, everything is shown.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Each URL was new, so there must be one row for every turn of the loop: holding back repaints
    // may delay rows but not lose any.
    EXPECT_EQ(w->ResultLV->model()->rowCount(), calls);
    EXPECT_EQ(w->DoneStaticText->text().toStdString(), w->ResultList().Status().DoneStaticText);
}

// Each case holds back one answer for good, so the scan can only end through Stop: while fetching
// the start page, while asking for the exclusion rules, or in the middle of crawling.
TEST_F(MainScanTest, StopEndsTheScanWithinASecondWhereverItWaits) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        const char* slowPath;
        int levels;
    } cases[] = {
        {"the start page", {}, "/", 1},
        {"robots.txt", {{"ExclusionOption", "1"}}, "/robots.txt", 1},
        {"a page of the crawl pass", {}, "/p1.htm", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case, because a held answer stays open until its server stops. It is
        // declared before the window and so outlives it.
        testsupport::TestHttpServer site;
        std::string links;
        for (int i = 0; i < 3; ++i) {
            const std::string p = "/p" + std::to_string(i) + ".htm";
            links += "<a href=\"" + p + "\">p</a>";
            site.Route(p, Resp(200, "<title>P</title><a href=\"q" + std::to_string(i) + ".htm\">q</a>"));
        }
        site.Route("/", Resp(200, "<title>Home</title>" + links));
        site.Route("/robots.txt", Resp(200, "User-agent: *\nDisallow: /private/\n", 0, "text/plain"));
        ScriptedResponse slow;
        slow.hold = true;   // answers only when the server stops
        slow.body = "<title>Late</title>";
        // Routed last, so that it takes the place of the quick answer set up for the same path.
        site.Route(c.slowPath, slow);
        // The stored settings carry over from one case to the next. The robots.txt case turns
        // ExclusionOption on, so it is set back to 0 before the settings of each case are applied
        // on top.
        Store({{"performance", "0"}, {"ExclusionOption", "0"}});
        Store(c.settings);
        summaries.clear();
        auto w = Create();
        w->cmbUrl->setEditText(QString::fromStdString(site.Url("/")));
        w->levelsSpinEdit->setValue(c.levels);
        std::optional<std::chrono::steady_clock::time_point> stoppedAt;
        QTimer watcher;
        watcher.setInterval(20);
        int ticks = 0;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            ++ticks;
            if (!stoppedAt && site.Running() >= 1) {
                stoppedAt = std::chrono::steady_clock::now();
                QTest::mouseClick(w->Button2, Qt::LeftButton);
            }
            if (ticks > 500 && CrawlerMain) CrawlerMain->StopScan();   // 10 s: failed already
        });
        watcher.start();
        QTest::mouseClick(w->StartButton, Qt::LeftButton);
        const auto ended = std::chrono::steady_clock::now();
        watcher.stop();
        ASSERT_TRUE(stoppedAt.has_value());
        EXPECT_LT(std::chrono::duration<double>(ended - *stoppedAt).count(), 1.0);
        // Proves that the scan had really asked for the held path, and not merely that it ended
        // quickly.
        EXPECT_GE(site.RequestCount(c.slowPath), 1);
        EXPECT_EQ(summaries.size(), 1u);
        Idle(*w, "Completed");
        // Stopping the server lets go of the held answer, so nothing is left waiting when the next
        // case begins.
        site.Stop();
    }
}

// Closing takes two steps. The first close is refused because the scan is still on the stack
// inside the Start click; it asks the scan to stop, and the window closes by itself later.
TEST_F(MainScanTest, ClosingTheWindowDuringAScanStopsItAndClosesWithoutASummary) {
    Site(20, 0, 8000);
    Store({{"performance", "0"}});
    auto w = Create();
    w->cmbUrl->setEditText(QString::fromStdString(srv.Url("/")));
    bool closeRefused = false;
    // Fires inside the Start click, 300 ms into the scan, when the quick start page can be in and
    // the pages take 8 seconds each.
    QTimer::singleShot(300, [&] { closeRefused = !w->close(); });
    const auto started = std::chrono::steady_clock::now();
    QTest::mouseClick(w->StartButton, Qt::LeftButton);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
    EXPECT_TRUE(closeRefused);   // while the scan ran
    EXPECT_TRUE(summaries.empty());
    QElapsedTimer t;
    // The window goes only after Start has returned and events run again, so the test keeps them
    // running, for 5 seconds at most.
    t.start();
    while (w->isVisible() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MainScanTest, FullScanEndsInTheSummaryAndTheIdleWindow) {
    Site(3);
    Store({{"performance", "0"}, {"EnableLogging", "1"}});
    auto w = Create();
    // The spaces around the URL must be gone wherever it appears later: in the status panel, the
    // box's list and the list file.
    w->cmbUrl->setEditText(QString::fromStdString("  " + srv.Url("/") + " "));
    w->levelsSpinEdit->setValue(2);
    w->threadsSpinEdit->setValue(2);
    QTest::mouseClick(w->StartButton, Qt::LeftButton);

    ASSERT_EQ(summaries.size(), 1u) << (messages.empty() ? "" : messages[0].second);
    const Summary& s = summaries[0];
    // Rows: the start page, three pages, the image and the broken link, each one done.
    EXPECT_EQ(s.pcrawled, "Pages Crawled: 6");
    EXPECT_EQ(s.lfound, "LinksFound: 6");
    EXPECT_EQ(s.efound, "Errors : 1");
    // The scan's duration varies, so only the start of the text and its length are compared. That
    // fixes the form as hours, minutes, seconds and three decimals, and the time as under a
    // minute.
    EXPECT_EQ(s.ttime.rfind("Total Time: 00:00:", 0), 0u) << s.ttime;
    EXPECT_EQ(s.ttime.size(), std::string("Total Time: 00:00:00.000").size()) << s.ttime;
    EXPECT_EQ(s.atime.rfind("Average Time: 00:00:0", 0), 0u) << s.atime;
    // The closing words are 10 characters long, counting the leading space.
    EXPECT_EQ(s.atime.substr(s.atime.size() - 10), " per page.");
    Idle(*w, "Completed");
    EXPECT_TRUE(messages.empty());
    TResultList& rows = w->ResultList();
    ASSERT_EQ(rows.Count(), 6);
    EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url("/gone.htm")), siStatus), "404");
    EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url("/p2.htm")), siDescription), "Page 2");
    EXPECT_EQ(w->ResultLV->model()->rowCount(), 6);
    EXPECT_TRUE(w->listSorted);
    EXPECT_EQ(w->StatusBar1Panels[0]->text().toStdString(), srv.Url("/"));
    // The trimmed start URL joins the box and its list file; the log says the scan completed.
    EXPECT_EQ(w->cmbUrl->findText(QString::fromStdString(srv.Url("/"))), 0);
    EXPECT_EQ(plat::ReadFileBytes(app.file("Lists/starturls.txt")), srv.Url("/") + "\r\n");
    EXPECT_NE(Log().find("Link Scan Complete."), std::string::npos);
    // The 404 of the broken link is a result of the scan and not a failure of it, so the log has
    // no error line.
    EXPECT_EQ(Log().find("** ERROR"), std::string::npos);
    EXPECT_EQ(w->LastScanError(), "");

    // A second scan of the same URL starts from an empty list and adds no second item.
    QTest::mouseClick(w->StartButton, Qt::LeftButton);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[1].lfound, "LinksFound: 6");
    // Six and not twelve: the rows of the first scan are dropped before the second begins.
    EXPECT_EQ(w->ResultList().Count(), 6);
    // The URL is already in the list, so it is not added again.
    EXPECT_EQ(w->cmbUrl->count(), 1);
}

TEST_F(MainScanTest, SummaryButtonsWriteTheLinkReportAndTheSiteMapOfTheScan) {
    Site(3);
    Store({{"performance", "0"}, {"BuildFolderTree", "1"}});
    auto w = Create();
    w->cmbUrl->setEditText(QString::fromStdString(srv.Url("/")));
    w->levelsSpinEdit->setValue(2);
    // Handed out in this order, so the report must be saved before the site map; the button clicks
    // below keep to it.
    chosen = {app.file("Reports/links.htm"), app.file("Reports/map.htm")};
    // Starts at a value no tree can have, so a summary that never opened is told apart from an
    // empty tree.
    int treeTops = -1;
    onSummary = [&](TForm1& s) {
        // The folder tree was built before the summary came up.
        treeTops = w->FolderTreeView->topLevelItemCount();
        QTest::mouseClick(s.Button2, Qt::LeftButton);
        QTest::mouseClick(s.Button3, Qt::LeftButton);
    };
    QTest::mouseClick(w->StartButton, Qt::LeftButton);

    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_TRUE(summaries[0].reportEnabled);
    EXPECT_TRUE(summaries[0].siteMapEnabled);
    EXPECT_EQ(treeTops, 1);
    EXPECT_TRUE(messages.empty()) << messages[0].second;
    // Each button writes its file and then opens it through the openUrl hook, as a file URL and in
    // the order of the clicks.
    EXPECT_EQ(opened, (std::vector<std::string>{"file://" + app.file("Reports/links.htm"),
                                                "file://" + app.file("Reports/map.htm")}));
    ASSERT_TRUE(plat::FileExists(app.file("Reports/links.htm")));
    ASSERT_TRUE(plat::FileExists(app.file("Reports/map.htm")));
    const std::string report = plat::ReadFileBytes(app.file("Reports/links.htm"));
    // The report lists broken and working links alike.
    for (const char* path : {"/gone.htm", "/p2.htm", "/pic.png"})
        EXPECT_NE(report.find(srv.Url(path)), std::string::npos) << path;
    const std::string map = plat::ReadFileBytes(app.file("Reports/map.htm"));
    EXPECT_NE(map.find("<a href=\"" + srv.Url("/p1.htm") + "\">"), std::string::npos) << map;
    Idle(*w, "Completed");
}

// A failure during set-up has to end the scan before any page is fetched, with one error box in
// place of the summary. The same text goes to LastScanError and, behind an error mark, to the log.
TEST_F(MainScanTest, QueueDatabaseThatCannotBeOpenedEndsInTheErrorBoxNotTheSummary) {
    Site(2);
    Store({{"performance", "0"}, {"EnableLogging", "1"}});
    // The queue database's template is a folder: the store cannot be made.
    std::filesystem::create_directories(app.file("syss/bsysmbn.mdb"));
    auto w = Create();
    w->cmbUrl->setEditText(QString::fromStdString(srv.Url("/")));
    QTest::mouseClick(w->StartButton, Qt::LeftButton);

    EXPECT_TRUE(summaries.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, MsgKind::Error);
    EXPECT_EQ(messages[0].second.rfind("Error Resetting Queue Database: ", 0), 0u) << messages[0].second;
    EXPECT_EQ(messages[0].second, w->LastScanError());
    EXPECT_NE(Log().find("** ERROR - Error Resetting Queue Database: "), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Link Scan Complete."), std::string::npos);
    // No request at all: the queue is prepared before the first contact with the site.
    EXPECT_EQ(srv.RequestCount(), 0);
    Idle(*w, "Failed");

    // Mended, the next scan runs and completes.
    std::filesystem::remove(app.file("syss/bsysmbn.mdb"));
    messages.clear();
    // The same window is used again, so a failed set-up may leave nothing behind that blocks the
    // next Start. The template path is now empty, with neither folder nor file, and the scan still
    // completes.
    QTest::mouseClick(w->StartButton, Qt::LeftButton);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(summaries.size(), 1u);
    Idle(*w, "Completed");
}

TEST_F(MainScanTest, StartUrlIsCheckedAndEnterInTheBoxStarts) {
    Site(1);
    Store({{"performance", "0"}});
    auto w = Create();
    struct Case {
        const char* url;
        const char* error;
    } refused[] = {
        {"", "Please enter or select a starting url."},
        {"   ", "Please enter or select a starting url."},
        {"ftp://127.0.0.1/", "Starting Url: ftp://127.0.0.1/ must start with either http: or https:"},
    };
    // A refused URL brings one message and no summary, sends no request and is not added to the
    // box's list. Text made only of spaces counts as empty, since the URL is trimmed first.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.url);
        messages.clear();
        w->cmbUrl->setEditText(c.url);
        QTest::keyClick(w->cmbUrl->lineEdit(), Qt::Key_Return);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].second, c.error);
        EXPECT_TRUE(summaries.empty());
        EXPECT_EQ(w->cmbUrl->count(), 0);
    }
    EXPECT_EQ(srv.RequestCount(), 0);

    // A scheme in capitals is accepted; Enter starts the scan.
    messages.clear();
    std::string url = srv.Url("/");
    // Replaces just the four letters of the scheme; host, port and path stay as the server gave
    // them.
    url.replace(0, 4, "HTTP");
    w->cmbUrl->setEditText(QString::fromStdString(url));
    // Key_Enter is the key on the number pad, while the refused cases used Key_Return, the main
    // one. Both must start a scan.
    QTest::keyClick(w->cmbUrl->lineEdit(), Qt::Key_Enter);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(summaries.size(), 1u);
    // The levels box is left alone here, so only the start page and the page it links are found.
    // With two levels this site would give 1 + 3 = 4.
    EXPECT_EQ(summaries[0].lfound, "LinksFound: 2");
    EXPECT_GE(srv.RequestCount("/"), 1);
    // Other keys are typed as usual.
    QTest::keyClick(w->cmbUrl->lineEdit(), Qt::Key_X);
    EXPECT_EQ(w->cmbUrl->currentText().toStdString(), url + "x");
}

TEST_F(MainScanTest, LoginFormCancelledChangesNothingAndAcceptedLogsIn) {
    const std::string form = "<title>Please log in</title><form name=\"f\" action=\"login.asp\" method=\"post\">"
                             "<input name=\"user\"><input type=\"password\" name=\"pass\"></form>";
    srv.Route("/start.htm", Resp(200, form));
    // Only a POST carrying the user name gets the cookie and the link to secret.htm. A plain fetch
    // of this address gets a page without links, so the crawl could not go on from there.
    srv.Route("/login.asp", [](const testsupport::RecordedRequest& q) {
        ScriptedResponse r;
        const bool ok = q.method == "POST" && q.body.find("user=bob") != std::string::npos;
        if (ok) r.headers = {{"Set-Cookie", "sid=ok123; Path=/"}};
        r.status = 200;
        r.body = ok ? "<title>Welcome</title><a href=\"secret.htm\">s</a>" : "<title>No</title>";
        return r;
    });
    // The title tells whether the login cookie was sent along, which lets the test read the
    // outcome from the row's description.
    srv.Route("/secret.htm", [](const testsupport::RecordedRequest& q) {
        return Resp(200, q.Header("Cookie").find("sid=ok123") != std::string::npos ? "<title>Secret Page</title>"
                                                                                   : "<title>Please log in</title>");
    });
    // Saved form data for the start page: its address, the form's header and two filled-in fields.
    // It must be there before Start, because the login form loads it.
    app.write("formdata.xml",
              "<?xml version=\"1.0\"?>\r\n<OstrivelFormData>\r\n<FormURL>\r\n" + srv.Url("/start.htm") +
                  "\r\n</FormURL>\r\n<FormHeader name=\"f\" action=\"login.asp\" method=\"post\" enctype=\"\" />\r\n"
                  "<FormData>\r\n<FormField  name=\"user\" type=\"Text\" value=\"bob\" />\r\n"
                  "<FormField  name=\"pass\" type=\"Text\" value=\"pw!\" />\r\n</FormData>\r\n"
                  "</OstrivelFormData>\r\n");
    Store({{"performance", "0"}});
    auto w = Create();
    w->cmbUrl->setEditText(QString::fromStdString(srv.Url("/start.htm")));
    // With this ticked, Start shows the login form before it does anything else.
    w->cbAuthForm->setChecked(true);
    std::string shownUrl;
    otherDialog = [&](QDialog& d) {
        auto* dlg = qobject_cast<TcrawlfrmauthDlg*>(&d);
        if (!dlg) return int(QDialog::Rejected);
        // Notes which page the form was opened for, then cancels.
        shownUrl = dlg->auth.PageUrl();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(w->StartButton, Qt::LeftButton);
    EXPECT_EQ(shownUrl, srv.Url("/start.htm"));
    EXPECT_TRUE(summaries.empty());
    EXPECT_TRUE(messages.empty());
    // Cancelling comes before any request, and before the URL joins the list. The status panel
    // also stays empty, since no scan began.
    EXPECT_EQ(srv.RequestCount(), 0);
    EXPECT_EQ(w->cmbUrl->count(), 0);
    Idle(*w, "");

    // OK: the form read from the form-data file is posted before the crawl.
    otherDialog = [&](QDialog& d) {
        auto* dlg = qobject_cast<TcrawlfrmauthDlg*>(&d);
        // Accepts only if both fields were loaded from the file. Otherwise the form is cancelled,
        // no summary appears and the check below fails.
        return int(dlg && dlg->auth.AuthFormData().Fields.Count() == 2 ? QDialog::Accepted : QDialog::Rejected);
    };
    QTest::mouseClick(w->StartButton, Qt::LeftButton);
    ASSERT_EQ(summaries.size(), 1u) << (messages.empty() ? "" : messages[0].second);
    EXPECT_EQ(srv.RequestCount("/login.asp"), 1);
    // Only the page returned by a successful login links to secret.htm, so reaching it shows that
    // the crawl continued from the answer to the posted form.
    EXPECT_EQ(srv.LastRequest().path, "/secret.htm");
    TResultList& rows = w->ResultList();
    EXPECT_EQ(rows.SubItem(rows.FindUrl(srv.Url("/secret.htm")), siDescription), "Secret Page");
    EXPECT_EQ(w->formDataFile, app.file("formdata.xml"));
}

TEST_F(MainScanTest, ClearAsksFirstAndEmptiesRowsCountersAndPanels) {
    Site(2);
    Store({{"performance", "0"}});
    auto w = Create();
    w->cmbUrl->setEditText(QString::fromStdString(srv.Url("/")));
    w->levelsSpinEdit->setValue(2);
    QTest::mouseClick(w->StartButton, Qt::LeftButton);
    // Site(2) at two levels: the start page, two pages, the image and the broken link.
    ASSERT_EQ(w->ResultList().Count(), 5);
    // Set by hand, as if the rows had been saved, so that the test can see Clear forget the name.
    w->currentResultsFile = app.file("Results/x.qbrklsr");

    // The first answer refuses, and the rows must stay. The toolbar button is used here and the
    // menu entry for the second try, so both ways into the command are covered.
    prompts.AnswerMessage(plat::TModalResult::mrCancel);
    w->BtnErase->trigger();
    EXPECT_EQ(prompts.LastText(), "Clear the Current Results?");
    EXPECT_EQ(w->ResultList().Count(), 5);

    prompts.AnswerMessage(plat::TModalResult::mrOk);
    w->Results.Clear->trigger();
    EXPECT_EQ(w->ResultList().Count(), 0);
    // Checked without running events in between, so clearing has to reach the view, the counters
    // and the panels at once.
    EXPECT_EQ(w->ResultLV->model()->rowCount(), 0);
    EXPECT_EQ(w->DoneStaticText->text(), "Done : 0");
    EXPECT_EQ(w->ErrorsStaticText->text(), "Errors : 0");
    EXPECT_EQ(w->StatusBar1Panels[1]->text(), "");
    EXPECT_EQ(w->StatusBar1Panels[2]->text(), "");
    EXPECT_EQ(w->currentResultsFile, "");
    // This fixture's TearDown does not look for unused answers, so the test itself checks that
    // each Clear asked its question.
    EXPECT_EQ(prompts.Unused(), 0u);
}

}  // namespace
