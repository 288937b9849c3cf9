// Times the HTML link report of 20,000 rows (one in twenty broken, each row with three referring
// pages), written to a file: not grouped, grouped by file type (the list is sorted by URL and
// back first) and grouped by the day of last change (every date parsed).
// Exits 1 when one report takes 0.5 s or more.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/linkreport.h"
#include "app/sortfind.h"
#include "crawl/webdm.h"
#include "platform/thread.h"

// Fills the list once and writes the report three times from it, once per grouping, so that the
// times differ by the grouping and not by the data. Each report overwrites the one before. A slow
// report or a changed sort makes the exit code 1, but the remaining cases still run and print.
int main() {
    namespace fs = std::filesystem;
    constexpr int kRows = 20000;
    const fs::path folder = fs::temp_directory_path() / ("linkreport-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    plat::SetPacing(false);
    const std::string app = folder.string() + "/";

    prowl::TResultList list(app);
    prowl::Tdb data(app);
    static const char* kinds[] = {".htm", ".gif", ".css", ".js", ".pdf", ".zip", ".php", ".png"};
    static const int codes[] = {0, 2, 4, 5, 11, 8, 0, 2};
    for (int i = 0; i < kRows; ++i) {
        // 7 and 8 share no factor, so eight rows in a row use each kind once: 0, 7, 6, 5 and so
        // on. The same k picks the file extension and its code, so kinds and codes must keep the
        // same length and order.
        const int k = (i * 7) % 8;
        // 7919 shares no factor with 20000, so every file number from 0 to 19999 occurs once: no
        // URL repeats, and the rows are added out of URL order.
        const std::string url = "http://bench.example/dir" + std::to_string(i % 97) + "/file" +
                                std::to_string((i * 7919) % kRows) + kinds[k];
        prowl::ResultItem row{url, codes[k], std::vector<std::string>(prowl::siFirstReferrer)};
        row.SubItems[prowl::siDescription] = "Title of file " + std::to_string(i) + " & more";
        row.SubItems[prowl::siStatus] = i % 20 == 3 ? "404" : "OK";
        row.SubItems[prowl::siProtocol] = "HTTP";
        row.SubItems[prowl::siContentType] = k == 1 ? "image/gif" : "text/html";
        row.SubItems[prowl::siSize] = std::to_string(1000 + i);
        row.SubItems[prowl::siLinksIn] = "3";
        row.SubItems[prowl::siLinksOut] = std::to_string(i % 30);
        // The day runs from 10 to 27 and the minute from 10 to 59, so both have two digits without
        // padding, and the rows fall on 18 different days.
        row.SubItems[prowl::siLastModified] =
            "Wed, " + std::to_string(10 + i % 18) + " Jan 2024 10:" + std::to_string(10 + i % 50) + ":00 GMT";
        // Three neighbouring folders modulo 97 are always different, which agrees with the "3" in
        // siLinksIn: row 96 gets dir96, dir0 and dir1.
        for (int r = 0; r < 3; ++r)
            row.SubItems.push_back("http://bench.example/dir" + std::to_string((i + r) % 97) + "/index.htm<|>");
        list.AddItem(std::move(row));
    }
    int sortColumn = 5;
    list.SetSortColumn(5);
    list.SetSortDescending(true);

    prowl::ScanSettings settings;
    struct Case {
        const char* name;
        int grouping;
    };
    const Case cases[] = {{"not grouped", prowl::lrgNone},
                          {"grouped by file type", prowl::lrgFileType},
                          {"grouped by last modified", prowl::lrgLastModified}};
    bool ok = true;
    for (const Case& c : cases) {
        settings.RptGroupResultsOpt = c.grouping;
        prowl::TLinkReportContext ctx{list, sortColumn, settings, "http://bench.example/",
                                      [&](const std::string& t) { return data.ParseHttpDate(t); }, plat::Now()};
        const std::string file = app + "report.htm";
        const auto start = std::chrono::steady_clock::now();
        prowl::WriteLinkReport(file, ctx);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Read after the clock has stopped. file_size throws when the file does not exist, so a
        // report that was not written ends the program here.
        const auto bytes = fs::file_size(file);
        std::printf("link report of %d rows, %s: %.3f s (%.1f MB)\n", kRows, c.name, seconds, bytes / 1e6);
        if (seconds >= 0.5) ok = false;
    }
    if (list.SortColumn() != 5 || !list.SortDescending()) {
        std::fprintf(stderr, "the list's sort was not put back\n");
        ok = false;
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
