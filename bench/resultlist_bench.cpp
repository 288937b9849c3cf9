// Times the result list under a scan's load: 100,000 found links and 100,000 results over
// 20,000 URLs (one in twenty of them 255 characters or longer), pacing switched off.
// Exits 1 when the run takes 2 seconds or more.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/resultlist.h"
#include "platform/thread.h"

int main() {
    namespace fs = std::filesystem;
    constexpr int kUrls = 20000, kPages = 2000, kCalls = 100000;
    // The process id in the name keeps benchmarks that run at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("resultlist-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    plat::SetPacing(false);

    std::vector<std::string> urls;
    urls.reserve(kUrls);
    for (int i = 0; i < kUrls; ++i) {
        std::string url = "http://bench.example/dir" + std::to_string(i % 97) + "/page" +
                          std::to_string(i) + ".htm";
        // The suffix adds 261 characters, which takes these URLs past 255 whatever their number
        // is.
        if (i % 20 == 7) url += "?" + std::string(260, 'q');
        urls.push_back(url);
    }

    double seconds = 0;
    int rows = 0;
    {
        // The list lives in an inner scope so that it is destroyed before its folder is removed.
        prowl::TResultList list(folder.string() + "/");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            // 7919 shares no factor with 20,000, so every 20,000 calls visit each URL once in
            // scattered order: 0, 7919, 15838, 3757 and so on. The 100,000 calls make five such
            // rounds.
            const std::string& url = urls[(static_cast<size_t>(i) * 7919) % kUrls];
            const std::string& page = urls[static_cast<size_t>(i % kPages)];
            // The first 2,000 links have no referring page; later ones cycle through the first
            // 2,000 URLs as referrers.
            list.AddFoundLink(nullptr, url, "htm", i < kPages ? std::string() : page,
                              "bench.example", ".htm", "page.htm");
        }
        for (int i = 0; i < kCalls; ++i) {
            const std::string& url = urls[static_cast<size_t>(i % kUrls)];
            // The first round over the URLs delivers full results. The four rounds after it repeat
            // known URLs with a referrer and the flag set.
            const bool first = i < kUrls;
            // For i = 5 this gives "#top#a5", the anchor that the check after the timing looks up.
            const std::string anchors = first && i < kPages ? "#top#a" + std::to_string(i) : "";
            list.UpdateLinkResult(url, first ? "" : urls[static_cast<size_t>(i % kPages)],
                                  "Title " + std::to_string(i), i % 50 ? "OK" : "404",
                                  "text/html", "1234", "Unknown", !first, anchors);
        }
        // Taken before the bookmark check, so that lookup is not part of the measured time.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows = list.Count();
        if (!list.PageHasBookmark(urls[5], "a5")) {
            std::fprintf(stderr, "bookmark check failed\n");
            return 2;
        }
    }
    fs::remove_all(folder);

    std::printf("resultlist: %d rows, %d AddFoundLink + %d UpdateLinkResult in %.3f s\n", rows,
                kCalls, kCalls, seconds);
    return seconds < 2.0 ? 0 : 1;
}
