// Times the result list under a scan's load: 100,000 found links and 100,000 results over
// 20,000 URLs (one in twenty of them 255 characters or longer), pacing switched off. Then sorts
// 100,000 rows by each of the nine columns and collects the outgoing links of a page that
// 10,000 rows name as their referrer.
// Exits 1 when the scan part takes 2 seconds or more, a sort 0.5 s or more, or the outgoing
// list 50 ms or more.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/resultlist.h"
#include "app/sortfind.h"
#include "app/urlprops.h"
#include "crawl/webdm.h"
#include "platform/thread.h"

// Measures in three parts: the calls of a scan on one list, then the sorts and the outgoing links
// on a second, larger list. The variable ok gathers the time limits, so a slow part gives exit
// code 1 but the later parts still run. A wrong result, unlike a slow one, ends the program at
// once with code 2.
int main() {
    namespace fs = std::filesystem;
    constexpr int kUrls = 20000, kPages = 2000, kCalls = 100000;
    const fs::path folder = fs::temp_directory_path() / ("resultlist-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    plat::SetPacing(false);

    std::vector<std::string> urls;
    urls.reserve(kUrls);
    for (int i = 0; i < kUrls; ++i) {
        std::string url = "http://bench.example/dir" + std::to_string(i % 97) + "/page" +
                          std::to_string(i) + ".htm";
        // The query alone is 261 characters, so these URLs pass 255 whatever their folder and page
        // number.
        if (i % 20 == 7) url += "?" + std::string(260, 'q');
        urls.push_back(url);
    }

    double seconds = 0;
    int rows = 0;
    {
        // The enclosing block destroys this list before the second one is made in the same folder.
        prowl::TResultList list(folder.string() + "/");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            // 7919 shares no factor with 20000, so 20,000 calls in a row name every URL once, in
            // scattered order. Call i + 20000 names the URL of call i again: the first fifth of
            // the calls brings new URLs, the rest bring known ones.
            const std::string& url = urls[(static_cast<size_t>(i) * 7919) % kUrls];
            const std::string& page = urls[static_cast<size_t>(i % kPages)];
            list.AddFoundLink(nullptr, url, "htm", i < kPages ? std::string() : page,
                              "bench.example", ".htm", "page.htm");
        }
        for (int i = 0; i < kCalls; ++i) {
            const std::string& url = urls[static_cast<size_t>(i % kUrls)];
            // The results go through all URLs five times. Only the first pass gives an empty
            // second argument and false for the flag; the later passes name a page and set the
            // flag.
            const bool first = i < kUrls;
            const std::string anchors = first && i < kPages ? "#top#a" + std::to_string(i) : "";
            list.UpdateLinkResult(url, first ? "" : urls[static_cast<size_t>(i % kPages)],
                                  "Title " + std::to_string(i), i % 50 ? "OK" : "404",
                                  "text/html", "1234", "Unknown", !first, anchors);
        }
        // Taken inside the block, so the destruction of the list and the bookmark check are not
        // counted.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rows = list.Count();
        // Page 5 was given the anchors "#top#a5" in the first pass, so a5 must still be found
        // after the four later updates of the same URL.
        if (!list.PageHasBookmark(urls[5], "a5")) {
            std::fprintf(stderr, "bookmark check failed\n");
            return 2;
        }
    }
    std::printf("resultlist: %d rows, %d AddFoundLink + %d UpdateLinkResult in %.3f s\n", rows,
                kCalls, kCalls, seconds);
    bool ok = seconds < 2.0;

    // Sorting: rows with varied fields, as a finished scan of a large site leaves them.
    constexpr int kRows = 100000, kLinkedFrom = 10000;
    const std::string hub = "http://bench.example/hub.htm";
    static const char* kStatus[] = {"OK", "404", "Error", "OK", "N/A", "301", "OK", "Unknown"};
    static const char* kTypes[] = {"text/html", "image/png", "text/css", "application/pdf", ""};
    static const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    prowl::TResultList big(folder.string() + "/");
    prowl::Tdb data(folder.string() + "/");
    // A xorshift generator with a fixed seed, so each run of the same build sorts the same rows.
    // The seed must not be 0, because shifts and exclusive-ors of 0 stay 0.
    uint64_t seed = 88172645463325252ULL;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < kRows; ++i) {
        prowl::ResultItem item;
        item.Caption = "http://bench.example/d" + std::to_string(next() % 500) + "/p" + std::to_string(i) + ".htm";
        char date[64];
        // Days stop at 28, so the date exists in every month; the years run from 1995 to 2024. The
        // casts are needed because next() returns 64 bits and %d reads an int.
        std::snprintf(date, sizeof date, "%s, %02d %s %d %02d:%02d:%02d GMT", kDays[next() % 7],
                      static_cast<int>(next() % 28 + 1), kMonths[next() % 12], static_cast<int>(1995 + next() % 30),
                      static_cast<int>(next() % 24), static_cast<int>(next() % 60), static_cast<int>(next() % 60));
        // Fields are given by position, and the referring pages must follow them. Sizes reach
        // 4,999,999,999, more than 32 bits hold, and are mixed with "Unknown", as are the dates.
        item.SubItems = {"Title " + std::to_string(next() % 100000), kStatus[next() % 8], "http",
                         kTypes[next() % 5], i % 10 == 0 ? "Unknown" : std::to_string(next() % 5000000000ULL),
                         std::to_string(next() % 300), std::to_string(next() % 300),
                         i % 9 == 0 ? "Unknown" : date, "", "htm", "bench.example", "", ".htm", ""};
        item.SubItems.push_back("http://bench.example/r" + std::to_string(next() % 2000) + ".htm<|>");
        // 100000 / 10000 = 10, so every tenth row names the hub. It stands between two other
        // pages, so looking at a row's first or last referrer alone would not find it.
        if (i % (kRows / kLinkedFrom) == 0) item.SubItems.push_back(hub + "<|>");
        item.SubItems.push_back("http://bench.example/s" + std::to_string(next() % 2000) + ".htm<|>");
        big.AddItem(std::move(item));
    }
    const prowl::DateParser dates = [&data](const std::string& t) { return data.ParseHttpDate(t); };
    int sortColumn = -1;
    static const char* kNames[] = {"URL", "Description", "Status", "Protocol", "Content-Type", "Size",
                                   "Links In", "Links Out", "Last Modified"};
    // The rows are not put back between sorts, so each sort starts from the order the one before
    // it left.
    for (int column = 0; column < prowl::kListColumns; ++column) {
        const auto t0 = std::chrono::steady_clock::now();
        prowl::SortListByColumn(big, sortColumn, column, dates);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("sort %d rows by %s: %.3f s\n", kRows, kNames[column], s);
        ok = ok && s < 0.5;
    }

    // The hub's outgoing list, twice: the index is there from the start, nothing is built first.
    const prowl::ResultItem hubRow{hub, 0, {}};
    for (const char* pass : {"first", "second"}) {
        const auto t0 = std::chrono::steady_clock::now();
        const prowl::TUrlPropsData props = prowl::GatherUrlProps(hubRow, big, &data);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("outgoing list of a page linked from %zu rows (%s time): %.1f ms\n", props.outgoingUrls.size(),
                    pass, s * 1000);
        // A short list would also be a fast one, so the count is checked before the time.
        if (props.outgoingUrls.size() != static_cast<size_t>(kLinkedFrom)) {
            std::fprintf(stderr, "outgoing list has %zu rows, not %d\n", props.outgoingUrls.size(), kLinkedFrom);
            return 2;
        }
        ok = ok && s < 0.05;
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
