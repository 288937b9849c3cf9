// Times a scan's long lists: a 4,000-link site scanned with no exclusions, with 100,000
// excluded prefixes (each also in its site form) and with a robots.txt of 100,000 lines (read up
// to its 512 KB cap), and the bookmark check of one page with 40,000 anchors and 40,000
// bookmarks. The site is served by an in-process server on 127.0.0.1.
// Exits 1 when a scan with exclusions takes twice the time of the one without, or the
// bookmark check takes a second or more.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/resultlist.h"
#include "crawl/CrawlerMainf.h"
#include "platform/httpclient.h"
#include "platform/thread.h"

namespace {

constexpr int kLinks = 4000;
constexpr int kRobotsLines = 100000;
constexpr int kBookmarks = 40000;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A web server in its own thread for as long as the object lives. The robots.txt handler reads the
// robots member at each request and without a lock, so change that member only between scans.
struct Site {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string robots;
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Builds both large pages once, before any timing, and the handlers keep their own copies
    // because home and marks end with the constructor. The port is bound before the thread starts,
    // so Url() is valid from then on, and the constructor returns only when the server is running.
    Site() {
        std::string home = "<html><title>Home</title><body>";
        for (int i = 0; i < kLinks; ++i) home += "<a href=\"/p" + std::to_string(i) + ".htm\">p</a>\n";
        std::string marks = "<html><title>Marks</title><body>";
        for (int i = 0; i < kBookmarks; ++i) marks += "<a name=\"m" + std::to_string(i) + "\"></a>";
        // The targets run up to m40099 but the anchors end at m39999, so the check meets found and
        // missing bookmarks: i = 1 asks for m7, which exists, and i = 5715 asks for m40005, which
        // does not.
        for (int i = 0; i < kBookmarks; ++i) marks += "<a href=\"#m" + std::to_string(i * 7 % (kBookmarks + 100)) + "\">b</a>";
        server.Get("/", [home](const httplib::Request&, httplib::Response& r) { r.set_content(home, "text/html"); });
        server.Get("/marks.htm",
                   [marks](const httplib::Request&, httplib::Response& r) { r.set_content(marks, "text/html"); });
        server.Get("/robots.txt", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content(robots, "text/plain");
        });
        server.Get(R"(/p(\d+)\.htm)", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content("<html><title>P" + q.matches[1].str() + "</title><a href=\"/\">home</a></html>", "text/html");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The server must stop first: the thread ends only when its listen call returns, and join
    // waits for that.
    ~Site() {
        server.stop();
        thread.join();
    }
};

struct Result {
    double seconds = 0;
    int rows = 0;
    int exclusions = 0;
};

// Runs one scan with a new list and a new crawler, so no rows or exclusions carry over from the
// scan before. The clock covers InitScan, RunScan and the writing of the anchor files.
Result Scan(const std::string& folder, const std::string& url, int levels, bool robots, const plat::TStringList& excluded,
            bool bookmarks) {
    prowl::TResultList rows(folder);
    prowl::TCrawlerMain ctl(folder, rows);
    ctl.MaxJobs = 9;
    ctl.SetClientTimeoutAndAgent(30, "lists-bench");
    ctl.Timeout = 30;
    ctl.BlankMarkedSections = true;
    ctl.SetStartUrl(url);
    ctl.SetLevels(levels);
    ctl.ReadRobots = robots;
    ctl.ValBookmarks = bookmarks;
    ctl.ExcludedPrefixes = excluded;
    ctl.Performance = [] { return 0; };
    const auto t0 = Clock::now();
    ctl.InitScan();
    // Counted after InitScan, so that entries which that call adds to the given prefixes are
    // included.
    const int exclusions = ctl.ExcludedPrefixes.Count();
    ctl.RunScan();
    rows.FlushAnchorFiles();
    return {Since(t0), rows.Count(), exclusions};
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    plat::NetworkGlobalInit();
    plat::Application::SetUiThread();
    plat::SetPacing(false);
    const fs::path dir = fs::temp_directory_path() / ("lists-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string folder = dir.string() + "/";
    Site site;

    plat::TStringList none, many;
    // The same 100,000 prefixes go to the crawler in two ways, as a list and as robots.txt lines.
    // No link of the site starts with /excluded-, so neither way may change the number of rows.
    for (int i = 0; i < kRobotsLines; ++i) many.Add("/excluded-" + std::to_string(i) + "/");
    std::string robots = "User-agent: *\n";
    for (int i = 0; i < kRobotsLines; ++i) robots += "Disallow: /excluded-" + std::to_string(i) + "/\n";

    // The best of two rounds of each, so a busy machine weighs less.
    Result plain, listed, fromRobots, marks;
    // Zero seconds marks a Result that has not been filled yet.
    auto best = [](Result& kept, const Result& r) {
        if (kept.seconds == 0 || r.seconds < kept.seconds) kept = r;
    };
    for (int round = 0; round < 2; ++round) {
        // Emptied in each round, because the round before left the long text here. The plain scan
        // also asks for robots.txt, so its time already contains that request.
        site.robots = "";
        best(plain, Scan(folder, site.Url("/"), 2, true, none, false));
        best(listed, Scan(folder, site.Url("/"), 2, false, many, false));
        site.robots = robots;
        best(fromRobots, Scan(folder, site.Url("/"), 2, true, none, false));
        best(marks, Scan(folder, site.Url("/marks.htm"), 1, false, none, true));
    }

    std::printf("4,000-link site, no exclusions:          %.3f s, %d rows\n", plain.seconds, plain.rows);
    std::printf("with %d excluded prefixes:          %.3f s, %d rows (%d entries), ratio %.2f\n", kRobotsLines,
                listed.seconds, listed.rows, listed.exclusions, listed.seconds / plain.seconds);
    std::printf("with a robots.txt of %d lines:      %.3f s, %d rows (%d entries read), ratio %.2f\n", kRobotsLines,
                fromRobots.seconds, fromRobots.rows, fromRobots.exclusions, fromRobots.seconds / plain.seconds);
    std::printf("one page with %d anchors and %d bookmarks, scanned and checked: %.3f s, %d rows\n", kBookmarks,
                kBookmarks, marks.seconds, marks.rows);
    std::error_code ec;
    fs::remove_all(dir, ec);
    // The equal row counts guard the times: a scan that wrongly skipped links would be faster and
    // would otherwise pass. With a plain scan of 0.4 s, both others must stay below 0.8 s.
    const bool ok = listed.seconds < 2 * plain.seconds && fromRobots.seconds < 2 * plain.seconds && marks.seconds < 1.0 &&
                    plain.rows == listed.rows && plain.rows == fromRobots.rows;
    if (!ok) std::printf("FAILED: a goal was missed\n");
    return ok ? 0 : 1;
}
