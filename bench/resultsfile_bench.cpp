// Times a results file of 100,000 rows as a scan leaves them (each with a title, its sub-items
// and one to three referrers; one in twenty URLs 255 characters or longer): saved (temp file,
// sync, rename) and opened again, then both exports for comparison.
// Exits 1 when saving or opening takes 1 second or more, or the rows do not come back alike.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "app/filetypes.h"
#include "app/resultlist.h"
#include "app/resultsfile.h"

namespace {
// Runs f once on the calling thread and returns the wall time in seconds. The steady clock never
// goes back, so a change of the system time cannot distort a measurement.
double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main() {
    namespace fs = std::filesystem;
    constexpr int kRows = 100000;
    const fs::path folder = fs::temp_directory_path() / ("resultsfile-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // File names are appended to this string directly, so it has to end with a slash.
    const std::string app = folder.string() + "/";
    // Both lists get this object's address; declared before them, it is destroyed after them.
    prowl::TFileTypes types;
    prowl::TResultList list(app, &types);
    std::vector<prowl::ResultItem> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        prowl::ResultItem r;
        r.ImageIndex = types.GetFileTypeIcon("htm", ".htm");
        r.Caption = "http://bench.example/dir" + std::to_string(i % 97) + "/page" + std::to_string(i) + ".htm";
        // Rows 7, 27, 47 and so on: the suffix alone is 261 characters, so these URLs pass 255
        // whatever the number of digits in i.
        if (i % 20 == 7) r.Caption += "?" + std::string(260, 'q');
        // Fourteen fixed columns come first, and the referrers follow them. The comma and quotes
        // in the title give the CSV export something to escape.
        r.SubItems = {"Page " + std::to_string(i) + ", \"quoted\" title",
                      i % 50 ? "OK" : "404",
                      "http",
                      "text/html",
                      std::to_string(1000 + i),
                      "2",
                      std::to_string(i % 30),
                      "Mon, 01 Jan 2024 10:00:00 GMT",
                      "",
                      "htm",
                      "bench.example",
                      i % 10 ? "" : "~0" + std::to_string(i),
                      ".htm",
                      ""};
        // Row 5 gets 5 % 3 + 1 = 3 referrers, in dir5, dir6 and dir7.
        for (int k = 0; k <= i % 3; ++k)
            r.SubItems.push_back("http://bench.example/dir" + std::to_string((i + k) % 97) + "/index.htm<|>");
        rows.push_back(std::move(r));
    }
    list.AddItems(std::move(rows));

    const std::string file = app + "bench.qbrklsr";
    prowl::TResultsFileNames names;
    const double save = Seconds([&] { prowl::SaveResultsFile(list, file, app, true, names); });
    const auto bytes = fs::file_size(file);

    prowl::TResultList back(app, &types);
    prowl::TResultsLoadReport report;
    const double load = Seconds([&] { report = prowl::LoadResultsFile(back, file, false, &types, names); });
    // The counts are compared first, so the loop below never indexes past the end of a shorter
    // list.
    bool same = back.Count() == list.Count() && report.Complete();
    // A sample of 101 rows, from 0 to 99,700. As 997 is prime, the steps do not stay in one phase
    // of the 3, 20 and 50 row patterns.
    for (int i = 0; same && i < list.Count(); i += 997)
        same = back.Items(i).Caption == list.Items(i).Caption && back.Items(i).SubItems == list.Items(i).SubItems &&
               back.Items(i).ImageIndex == list.Items(i).ImageIndex;

    // The export times are only printed; they do not affect the exit status.
    const double csv = Seconds([&] { prowl::ExportToCsv(list, app + "bench.csv"); });
    const double xlsx = Seconds([&] { prowl::ExportToExcel(list, app + "bench.xlsx"); });

    std::printf("results file: %d rows, %.1f MB\n", list.Count(), static_cast<double>(bytes) / 1e6);
    std::printf("save: %.3f s  open: %.3f s  (goal: each under 1 s)\n", save, load);
    std::printf("export CSV: %.3f s  export Excel: %.3f s\n", csv, xlsx);
    // Done before the verdict, so a failed comparison leaves no folder behind either.
    fs::remove_all(folder);
    if (!same) {
        std::fprintf(stderr, "the opened rows differ from the saved ones\n");
        return 1;
    }
    // Compares the unrounded times: 0.9996 is printed as 1.000 but still passes.
    return save < 1.0 && load < 1.0 ? 0 : 1;
}
