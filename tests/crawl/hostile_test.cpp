// A scan against a server that stalls, floods or breaks its answers: every fetch ends within
// its time-out plus a second with the row it deserves, and memory stays bounded. Stop reaches
// the controller's own fetches and the start page's parse.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "crawl/CrawlerMainf.h"
#include "crawl/crawlerthread.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "tests/support/hostileserver.h"
#include "tests/support/tempdir.h"

using prowl::TCrawlerMain;
using prowl::TCrawlerThread;
using testsupport::THostileAnswer;
using testsupport::TestHostileServer;
using Clock = std::chrono::steady_clock;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers keep freed memory in quarantine and slow every byte parsed (32 MB take seconds
// there): the memory bound is not checked, and a flood gets a longer time-out than a drip.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A value in kB of /proc/self/status ("VmRSS", "VmHWM").
long StatusKb(const std::string& key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Starts a new peak: the kernel sets the high-water mark back to the present size.
long ResetPeakKb() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS");
}

class RowSink : public prowl::IResultSink {
public:
    struct Row {
        std::string status, description;
    };
    void AddFoundLink(TCrawlerMain*, const std::string& url, const std::string&, const std::string&,
                      const std::string&, const std::string&, const std::string&) override {
        found.insert(url);
    }
    void UpdateLinkResult(const std::string& url, const std::string&, const std::string& description,
                          const std::string& status, const std::string&, const std::string&, const std::string&,
                          bool onlyReferrer, const std::string&) override {
        if (!onlyReferrer) rows[url] = {status, description};
    }
    bool PageHasBookmark(const std::string&, const std::string&) override { return false; }
    void ShowScanStatus(int, int) override {}
    std::set<std::string> found;
    std::map<std::string, Row> rows;
};

// The user presses Stop, from the window's event pump, the first time `now` holds; the pump is
// removed when the test ends.
struct StopWhen {
    StopWhen(TCrawlerMain& ctl, std::function<bool()> now) {
        plat::Application::SetGuiPump([this, &ctl, now] {
            if (At == Clock::time_point{} && now()) {
                ctl.StopScan();
                At = Clock::now();
            }
        });
    }
    ~StopWhen() { plat::Application::SetGuiPump({}); }
    bool Pressed() const { return At != Clock::time_point{}; }
    Clock::time_point At{};
};

class HostileScan : public ::testing::Test {
protected:
    void SetUp() override { plat::SetPacing(false); }
    void TearDown() override { plat::SetPacing(true); }

    std::unique_ptr<TCrawlerMain> NewScan(const std::string& startUrl, int timeout) {
        auto ctl = std::make_unique<TCrawlerMain>(dir.path() + "/", sink);
        ctl->Logging = true;
        ctl->Timeout = timeout;
        ctl->SetClientTimeoutAndAgent(timeout, "prowl-test");
        ctl->BlankMarkedSections = true;
        ctl->SetStartUrl(startUrl);
        ctl->SetLevels(1);
        ctl->Performance = [] { return 0; };
        return ctl;
    }
    std::string Log() const {
        return std::filesystem::exists(dir.file("scan.log")) ? dir.read("scan.log") : std::string();
    }

    testsupport::TempDir dir;
    RowSink sink;
    TestHostileServer srv;
};

enum class Via { CrawlJob, CheckJob, StartPage, Robots };

struct Outcome {
    std::string status, description;
    std::set<std::string> links;    // links found (absolute)
    std::set<std::string> anchors;
    std::string log;
};

}  // namespace

TEST_F(HostileScan, EveryHostileAnswerEndsInTimeWithItsRowAndBoundedMemory) {
    constexpr int kTimeout = 1;
    struct Case {
        const char* name;
        THostileAnswer answer;
        Via via;
        const char* status;
        const char* description;   // the row's description begins with it
        const char* hasLink;       // found on the page (null: none asked)
        const char* lacksLink;     // not found
        const char* logs;          // the scan log holds it (scans only)
    };
    using A = THostileAnswer;
    const char* first = testsupport::kHostileFirstLink;
    const char* late = testsupport::kHostileLateLink;
    const char* afterNul = testsupport::kHostileAfterNulLink;
    const Case cases[] = {
        {"endless page, crawled", A::Endless, Via::CrawlJob, "OK", "Endless", first, nullptr, nullptr},
        {"endless page, checked", A::Endless, Via::CheckJob, "OK", "Endless", nullptr, nullptr, nullptr},
        {"endless start page", A::Endless, Via::StartPage, "OK", "Endless", first, nullptr, "Page truncated at 32 MB: "},
        {"drip, crawled", A::Drip, Via::CrawlJob, "Error", "Timed out after 1 seconds", nullptr, first, nullptr},
        {"drip, checked", A::Drip, Via::CheckJob, "Error", "Timed out after 1 seconds", nullptr, nullptr, nullptr},
        {"drip start page", A::Drip, Via::StartPage, "Error", "Timed out after 1 seconds", nullptr, first,
         "** Error Crawling: "},
        {"endless robots.txt", A::EndlessRobots, Via::Robots, "OK", "", nullptr, nullptr,
         "New Directory exclusion(s) from the Robots.txt"},
        {"closed mid-body, crawled", A::ClosedMidBody, Via::CrawlJob, "Error", "transfer closed", nullptr, first, nullptr},
        {"closed mid-body, checked", A::ClosedMidBody, Via::CheckJob, "Error", "transfer closed", nullptr, nullptr,
         nullptr},
        {"closed mid-body start page", A::ClosedMidBody, Via::StartPage, "Error", "transfer closed", nullptr, nullptr,
         nullptr},
        {"broken chunk, crawled", A::BrokenChunk, Via::CrawlJob, "Error", "", nullptr, first, nullptr},
        {"broken chunk, checked", A::BrokenChunk, Via::CheckJob, "Error", "", nullptr, nullptr, nullptr},
        {"broken chunk start page", A::BrokenChunk, Via::StartPage, "Error", "", nullptr, nullptr, nullptr},
        {"200 MB page, crawled", A::Huge, Via::CrawlJob, "OK", "Huge", first, late, nullptr},
        {"200 MB page, checked", A::Huge, Via::CheckJob, "OK", "Huge", nullptr, nullptr, nullptr},
        {"200 MB start page", A::Huge, Via::StartPage, "OK", "Huge", first, late, "Page truncated at 32 MB: "},
        {"NUL early, crawled", A::NulEarly, Via::CrawlJob, "OK", "Nul", afterNul, nullptr, nullptr},
        {"NUL early, checked", A::NulEarly, Via::CheckJob, "OK", "Nul", nullptr, nullptr, nullptr},
        {"NUL early start page", A::NulEarly, Via::StartPage, "OK", "Nul", afterNul, nullptr, nullptr},
    };
    srv.Route("/", THostileAnswer::Page, "<html><title>Home</title><a href=\"/home-link.htm\">x</a></html>");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(n++) + ".htm";
        srv.Route(c.via == Via::Robots ? "/robots.txt" : path, c.answer);
        const std::string url = srv.Url(c.via == Via::Robots ? "/" : path);
        const long startKb = ResetPeakKb();
        const auto t0 = Clock::now();
        const int timeout = kSanitized && c.answer != A::Drip ? 60 : kTimeout;
        Outcome out;
        if (c.via == Via::CrawlJob || c.via == Via::CheckJob) {
            auto* job = new TCrawlerThread;
            job->Url = url;
            job->CrawlMode = c.via == Via::CrawlJob;
            job->SiteRoot = srv.Url("");
            job->StartDir = srv.Url("/");
            job->Level = 1;
            job->LevelCount = 2;
            job->ValBookmarks = true;
            job->Timeout = timeout;
            job->Resume();
            while (!job->IsFinished() && SecondsSince(t0) < timeout + 30) {
                plat::Application::ProcessMessages();
                plat::Sleep(1);
            }
            ASSERT_TRUE(job->IsFinished());
            // A page cut at the cap says so, for the scan log.
            EXPECT_EQ(job->Truncated, c.answer == A::Endless || c.answer == A::Huge);
            out.status = job->Status;
            out.description = job->Description;
            for (const auto& l : job->CrawlLinks.ToVector()) out.links.insert(l);
            for (const auto& l : job->CheckLinks.ToVector()) out.links.insert(l);
            for (const auto& a : job->Anchors.ToVector()) out.anchors.insert(a);
            if (c.via == Via::CheckJob && c.answer == A::NulEarly) {
                EXPECT_EQ(out.anchors.count("afternul"), 1u);
            }
            job->FreeJob();
        } else {
            sink.found.clear();
            sink.rows.clear();
            auto ctl = NewScan(url, timeout);
            ctl->ReadRobots = c.via == Via::Robots;
            ctl->InitScan();
            if (c.via == Via::Robots) {
                // What the first 512 KB held, and no more.
                EXPECT_GT(ctl->ExcludedPrefixes.Count(), 100);
                EXPECT_LT(ctl->ExcludedPrefixes.Count(), 2 * 512 * 1024 / 20);
            }
            ctl->RunScan();
            out.status = sink.rows[url].status;
            out.description = sink.rows[url].description;
            out.links = sink.found;
            out.log = Log();
        }
        const double took = SecondsSince(t0);
        const long peakKb = StatusKb("VmHWM");
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.description.compare(0, std::strlen(c.description), c.description), 0) << out.description;
        if (c.hasLink) {
            EXPECT_EQ(out.links.count(srv.Url(c.hasLink)), 1u);
        }
        if (c.lacksLink) {
            EXPECT_EQ(out.links.count(srv.Url(c.lacksLink)), 0u);
        }
        if (c.logs) {
            EXPECT_NE(out.log.find(c.logs), std::string::npos) << out.log;
        }
        // The check of the start page's links is part of a scan's time: the second covers it.
        if (!kSanitized || c.answer == A::Drip) {
            EXPECT_LT(took, timeout + 1.0);
        }
        if (!kSanitized && startKb > 0 && peakKb > 0) {
            EXPECT_LT(peakKb - startKb, 100 * 1024) << "peak kB";
        }
    }
}

TEST_F(HostileScan, StopDuringTheRobotsFetchEndsTheScanAtOnce) {
    srv.Route("/robots.txt", THostileAnswer::Stall);
    srv.Route("/", THostileAnswer::Page, "<title>Home</title>");
    auto ctl = NewScan(srv.Url("/"), 30);
    ctl->ReadRobots = true;
    StopWhen stop(*ctl, [&] { return srv.WaitForRequest("/robots.txt", 0); });
    const auto t0 = Clock::now();
    ctl->InitScan();
    if (!ctl->StopRequested) ctl->RunScan();
    ASSERT_TRUE(stop.Pressed()) << "the window's events were processed during the fetch";
    EXPECT_LT(SecondsSince(stop.At), 1.0);
    EXPECT_LT(SecondsSince(t0), 5.0);
    EXPECT_FALSE(srv.WaitForRequest("/", 0)) << "no start page after a stop";
    EXPECT_TRUE(sink.rows.empty());
}

TEST_F(HostileScan, StopDuringTheStartPageFetchEndsTheScanAtOnce) {
    // The start page by GET, and the login form posted in its place.
    for (const bool login : {false, true}) {
        SCOPED_TRACE(login ? "login form" : "start page");
        const std::string path = login ? "/login.asp" : "/";
        srv.Route(path, THostileAnswer::Stall);
        auto ctl = NewScan(srv.Url("/"), 30);
        if (login) {
            ctl->UseLoginForm = true;
            ctl->FormAction = "login.asp";
            ctl->FormFields.Add("user=someone");
        }
        StopWhen stop(*ctl, [&] { return srv.WaitForRequest(path, 0); });
        ctl->InitScan();
        ctl->RunScan();
        ASSERT_TRUE(stop.Pressed());
        EXPECT_LT(SecondsSince(stop.At), 1.0);
        EXPECT_EQ(ctl->JobList.Count(), 0);
    }
}

TEST_F(HostileScan, StopDuringTheStartPagesParseEndsTheScanAtOnce) {
    constexpr int kLinks = 300000;
    std::string page = "<html><title>Many</title><body>";
    for (int i = 0; i < kLinks; ++i) page += "<a href=\"/p" + std::to_string(i) + ".htm\">p</a>\n";
    srv.Route("/", THostileAnswer::Page, page);
    auto ctl = NewScan(srv.Url("/"), 30);
    // The start page's own row comes first; a second found link means the parse has begun.
    StopWhen stop(*ctl, [&] { return sink.found.size() > 1; });
    ctl->InitScan();
    ctl->RunScan();
    ASSERT_TRUE(stop.Pressed());
    EXPECT_LT(SecondsSince(stop.At), 1.0);
    EXPECT_LT(sink.found.size(), static_cast<size_t>(kLinks / 2)) << "the parse stopped between pieces";
    EXPECT_EQ(srv.Requests().size(), 1u) << "nothing was checked after the stop";
}
