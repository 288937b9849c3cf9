// Times the folder tree of 20,000 rows (2,000 folders up to four levels deep on the start site,
// rows of three other hosts, mail links), the folder list of a node and the site map of the
// start site. The pacing hook stays on, as in the program.
// Exits 1 when building the tree takes 0.5 s or more.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/foldertree.h"
#include "crawl/webdm.h"

// Fills one result list in memory, builds the folder tree from it, then uses that tree and list
// for the folder list and the site map, timing each call on its own. Only the time of the tree
// build and the state of the list's sort decide the exit code; the other two times are just
// printed.
int main() {
    namespace fs = std::filesystem;
    constexpr int kRows = 20000;
    const fs::path folder = fs::temp_directory_path() / ("foldertree-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string app = folder.string() + "/";

    prowl::TResultList list(app);
    prowl::Tdb data(app);
    for (int i = 0; i < kRows; ++i) {
        // 7919 and 2000 share no factor, so 2,000 rows in a row get 2,000 different values of f,
        // in scattered order.
        const int f = (i * 7919) % 2000;
        std::string url;
        int code = 0;
        if (i % 50 == 7) {
            url = "mailto:user" + std::to_string(i) + "@bench.example";
            code = 3;
        } else if (i % 10 == 3) {
            url = "http://other" + std::to_string(i % 3) + ".example/p" + std::to_string(f % 40) + "/x" +
                  std::to_string(i) + ".htm";
        } else {
            // 20 divides 100, 100 divides 400 and 400 divides 2000, so a folder name always has
            // the same parents. Row 1 has f = 1919 and becomes /s19/t19/u319/v1919/page1.htm.
            url = "http://bench.example/s" + std::to_string(f % 20) + "/t" + std::to_string(f % 100) + "/u" +
                  std::to_string(f % 400) + "/v" + std::to_string(f) + "/page" + std::to_string(i) + ".htm";
        }
        // The row starts with siFirstReferrer empty fields, so that the push_back below puts the
        // page at the index of the first referrer.
        prowl::ResultItem row{url, code, std::vector<std::string>(prowl::siFirstReferrer)};
        row.SubItems[prowl::siDescription] = "Page " + std::to_string(i);
        row.SubItems[prowl::siStatus] = i % 20 == 3 ? "404" : "OK";
        row.SubItems.push_back("http://bench.example/s" + std::to_string(f % 20) + "/index.htm<|>");
        list.AddItem(std::move(row));
    }
    int sortColumn = 5;
    list.SetSortColumn(5);
    list.SetSortDescending(true);
    prowl::ScanSettings settings;
    prowl::TFolderViewContext ctx{list, sortColumn, settings, "http://bench.example/",
                                  [&](const std::string& t) { return data.ParseHttpDate(t); }};
    prowl::TFolderTree tree;
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };

    auto start = Clock::now();
    prowl::RebuildFolderTree(tree, ctx);
    const double build = seconds(start);
    std::printf("folder tree of %d rows: %.3f s (%d nodes, %zu sites)\n", kRows, build, tree.NodeCount(),
                tree.TopNodes().size());

    prowl::TResultList rows(app);
    start = Clock::now();
    prowl::FillFolderList(list, "http://bench.example\\s3\\", false, sortColumn, ctx.parseDate, rows);
    std::printf("folder list of one node: %.3f s (%d rows)\n", seconds(start), rows.Count());

    start = Clock::now();
    const std::string page = prowl::BuildSiteMap(tree, ctx);
    std::printf("site map: %.3f s (%.1f MB)\n", seconds(start), page.size() / 1e6);

    bool ok = build < 0.5;
    // Checked after all three calls, so that a changed sort shows whichever of them left it.
    if (list.SortColumn() != 5 || !list.SortDescending()) {
        std::fprintf(stderr, "the list's sort was not put back\n");
        ok = false;
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
