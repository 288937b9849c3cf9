// Times the main window's side of the result calls as a scan makes them: 20,000 found links and
// 20,000 results through the shown window (offscreen) with its event pump installed, and the
// same calls on the result store alone, in one run. Prints both, their ratio (the goal is below
// 1.5), how often window events ran and the longest stretch without them.
// --check makes a ratio of 1.5 or more exit 1. The pacing hook stays on, as in the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include "app/resultlist.h"
#include "app/ui/mainf.h"
#include "app/ui/uihooks.h"
#include "platform/thread.h"

namespace {

constexpr int kLinks = 20000, kPages = 1000;

struct Calls {
    std::vector<std::string> urls, titles;
    Calls() {
        for (int i = 0; i < kLinks; ++i) {
            std::string url = "http://bench.example/dir" + std::to_string(i % 97) + "/page" + std::to_string(i) + ".htm";
            if (i % 20 == 7) url += "?" + std::string(260, 'q');
            urls.push_back(url);
            titles.push_back("Title of page " + std::to_string(i));
        }
    }
    // The calls of a scan: each link found on one of the first pages, then each link's result.
    void Run(prowl::IResultSink& sink) const {
        for (int i = 0; i < kLinks; ++i)
            sink.AddFoundLink(nullptr, urls[static_cast<size_t>(i)], "htm",
                              i < kPages ? std::string() : urls[static_cast<size_t>(i % kPages)], "bench.example",
                              ".htm", "page.htm");
        for (int i = 0; i < kLinks; ++i)
            sink.UpdateLinkResult(urls[static_cast<size_t>(i)], "", titles[static_cast<size_t>(i)],
                                  i % 50 ? "OK" : "404", "text/html", "1234", "Unknown", false,
                                  i < kPages ? "#top" : "");
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    const fs::path folder = fs::temp_directory_path() / ("mainwindow-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "config");
    // The window reads and writes settings: a private registry, and no display needed.
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const Calls calls;
    int status = 0;
    {
        const fs::path appFolder = folder / "app";
        fs::create_directories(appFolder);
        prowl::TmainOptions options;
        options.appFolder = appFolder.string() + "/";
        options.programPath = appFolder.string() + "/prowlscan";
        options.hooks.message = [](prowl::MsgKind, const std::string&) {};
        prowl::Tmain window(options);
        window.resize(900, 600);
        window.show();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

        // Best of three rounds each, taken in turns, so that neither side gains from warm caches.
        double storeSeconds = 1e9, windowSeconds = 1e9, longestGap = 0;
        int64_t runs = 0, shown = 0;
        for (int round = 0; round < 3 && status == 0; ++round) {
            {
                const fs::path storeFolder = folder / ("store" + std::to_string(round));
                fs::create_directories(storeFolder);
                prowl::TResultList store(storeFolder.string() + "/");
                const auto start = std::chrono::steady_clock::now();
                calls.Run(store);
                store.FlushAnchorFiles();
                storeSeconds = std::min(storeSeconds, Seconds(start));
                if (store.Count() != kLinks) status = 2;
            }
            // A new scan: the list and counters reset, the anchor folder emptied.
            prowl::TResultList& list = window.ResultList();
            list.Clear();
            list.ShowScanStatus(0, 0);
            fs::remove_all(appFolder / "~tmp");
            fs::create_directories(appFolder / "~tmp" / "crwltmp");
            QCoreApplication::processEvents();

            prowl::TGuiPump& pump = prowl::InstallGuiPump();
            const int64_t shownBefore = window.StatusTextsShown();
            // A repeating timer stands for the window's own work; the gaps between its ticks
            // show how long the window went without processing events.
            QTimer ticker;
            auto lastTick = std::chrono::steady_clock::now();
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longestGap = std::max(longestGap, Seconds(lastTick));
                lastTick = std::chrono::steady_clock::now();
            });
            ticker.start(5);
            const auto start = std::chrono::steady_clock::now();
            lastTick = start;
            calls.Run(window);
            list.FlushAnchorFiles();
            const double t = Seconds(start);
            longestGap = std::max(longestGap, Seconds(lastTick));
            ticker.stop();
            if (t < windowSeconds) {
                windowSeconds = t;
                runs = pump.Runs();
                shown = window.StatusTextsShown() - shownBefore;
            }
            prowl::RemoveGuiPump();
            if (list.Count() != kLinks) status = 2;
        }
        if (status != 0) std::fprintf(stderr, "a run did not end with %d rows\n", kLinks);

        const double ratio = windowSeconds / storeSeconds;
        std::printf("result store alone: %d found links + %d results in %.3f s (best of 3)\n", kLinks, kLinks,
                    storeSeconds);
        std::printf("main window (shown, event pump installed): %.3f s (best of 3)\n", windowSeconds);
        std::printf("ratio window/store: %.2f (goal below 1.5)\n", ratio);
        std::printf("window events run %lld times, status texts shown %lld times; longest gap %.0f ms\n",
                    static_cast<long long>(runs), static_cast<long long>(shown), longestGap * 1000);
        if (check && ratio >= 1.5 && status == 0) status = 1;
    }
    fs::remove_all(folder);
    return status;
}
