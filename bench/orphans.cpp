// The headless orphan analysis tool: runs one analysis of a local folder or an FTP server with
// no window and prints one OrphanFileEntry line per orphan file. A development tool (used by
// bench/orphans-bench), not a feature of prowlscan.
#include <cstdio>
#include <string>
#include <vector>

#include "orphans/headlessorphans.h"
#include "platform/apppaths.h"
#include "platform/thread.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    prowl::TOrphanOptions options;
    try {
        options = prowl::ParseOrphanArgs(args);
    } catch (const prowl::EOrphanArgsError& e) {
        std::fprintf(stderr, "orphans: %s\n%s\n", e.what(), prowl::kOrphanUsage);
        return 2;
    }
    plat::Application::SetUiThread();
    const std::string appFolder = plat::DefaultAppFolder("prowlscan");
    const prowl::TOrphanSummary s = prowl::RunHeadlessOrphans(options, appFolder);
    for (int i = 0; i < s.Entries.Count(); ++i) std::printf("%s\n", s.Entries[i].c_str());
    std::fflush(stdout);
    if (!s.Succeeded) {
        std::fprintf(stderr, "orphans: %s\n", s.Error.empty() ? "the analysis was stopped" : s.Error.c_str());
        return 1;
    }
    std::fprintf(stderr, "orphans: %d orphan file(s) in %.3f s\n", s.Entries.Count(), s.Seconds);
    return 0;
}
