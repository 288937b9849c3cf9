// Analyses a local folder without a window and writes its HTML orphan report, for the
// documentation's picture and the report's browser check (scripts/render-orphan-report).
//   orphan_report FOLDER BASE-URL DEFAULT-PAGE REPORT.htm
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/filetypes.h"
#include "app/scansettings.h"
#include "orphans/headlessorphans.h"
#include "orphans/orphanreport.h"
#include "platform/datetime.h"
#include "platform/thread.h"

// Runs the analysis to its end, then hands its entries to the report writer; a failed analysis
// writes no report. The exit code is 2 for a wrong number of arguments, 1 for a failed analysis
// and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FOLDER BASE-URL DEFAULT-PAGE REPORT.htm\n", argv[0]);
        return 2;
    }
    plat::Application::SetUiThread();
    prowl::TOrphanOptions o;
    o.LocalFolder = std::filesystem::absolute(argv[1]).string();
    // The folder is passed on with a slash at its end: /srv/site becomes /srv/site/, and a path
    // that already ends in one stays as it is.
    if (o.LocalFolder.back() != '/') o.LocalFolder += '/';
    o.BaseUrl = argv[2];
    o.DefaultPage = argv[3];
    o.Jobs = 4;
    // A working folder for the analysis only; it is removed after the report is written.
    const std::string appFolder = (std::filesystem::temp_directory_path() / "prowlscan-orphan-report").string() + "/";
    std::filesystem::create_directories(appFolder);
    const prowl::TOrphanSummary s = prowl::RunHeadlessOrphans(o, appFolder);
    if (!s.Succeeded) {
        std::fprintf(stderr, "analysis failed: %s\n", s.Error.c_str());
        return 1;
    }
    prowl::ScanSettings settings;
    prowl::TFileTypes types;
    prowl::TOrphanReportContext ctx{settings, types, plat::Now()};
    prowl::WriteOrphanReport(argv[4], o.LocalFolder, o.BaseUrl, s.Entries, ctx);
    std::printf("Orphans: %d\n", s.Entries.Count());
    std::filesystem::remove_all(appFolder);
    return 0;
}
