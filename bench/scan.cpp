// The headless scan tool: runs one whole link scan with the real result list and no window,
// prints its counts and writes the rows in the results-file line format. A development tool
// (used by bench/site-bench), not a feature of prowlscan.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/headlessscan.h"
#include "app/resultlist.h"
#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/thread.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    prowl::TScanOptions options;
    try {
        options = prowl::ParseScanArgs(args);
    } catch (const prowl::EScanArgsError& e) {
        std::fprintf(stderr, "scan: %s\n%s\n", e.what(), prowl::kScanUsage);
        return 2;
    }
    plat::Application::SetUiThread();
    // The program folder comes from the executable's own path, so a copied program keeps its
    // work folders, queue database and logs private.
    const std::string appFolder = plat::DefaultAppFolder("prowlscan");
    prowl::TResultList results(appFolder);
    const prowl::TScanSummary s = prowl::RunHeadlessScan(options, appFolder, results);
    if (!s.Completed) std::fprintf(stderr, "scan: %s\n", s.Error.c_str());
    std::printf("Scan of %s %s\n", options.Url.c_str(), s.Completed ? "complete" : "FAILED");
    std::printf("Rows: %d  Pages done: %d  Errors: %d\n", s.Rows, s.PagesDone, s.Errors);
    std::printf("Seconds: %.3f\n", s.Seconds);
    // The scan's results are handled on this thread alone: its busy time bounds the speed.
    rusage used{};
    if (getrusage(RUSAGE_THREAD, &used) == 0) {
        const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        std::printf("UI thread CPU seconds: %.3f\n", secs(used.ru_utime) + secs(used.ru_stime));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // The rows are written out: the process ends without freeing them one by one.
    std::_Exit(s.Completed ? 0 : 1);
}
