// Runs one whole link scan through the main window, as a user does: the window is shown
// (offscreen unless a display is asked for), the URL, depth and job count are put in its boxes
// and its Start button is clicked; the Start command returns when the scan is over. Prints the
// counts and seconds in the scan tool's form (bench/scan.cpp), so the two can be compared on
// one site. A development tool (used by bench/site-bench), not a feature of prowlscan.
//
//   window_scan URL [--levels N] [--jobs N] [--performance MS] [--set Name=Value]... [--results FILE]
//
// The settings are the user's (XDG_CONFIG_HOME) in a private copy, with --performance and the
// --set values written into it; the copy goes when the program ends.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "app/headlessscan.h"
#include "app/resultlist.h"
#include "app/resultsfile.h"
#include "app/scansettings.h"
#include "app/ui/mainf.h"
#include "app/ui/program.h"
#include "app/ui/scancomplete.h"
#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/strings.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> args(argv + 1, argv + argc);
    prowl::TScanOptions options;
    try {
        options = prowl::ParseScanArgs(args);
        if (!options.FormDataFile.empty() || options.Pacing)
            throw prowl::EScanArgsError("the window takes neither --form-data nor --pacing");
    } catch (const prowl::EScanArgsError& e) {
        std::fprintf(stderr, "window_scan: %s\nusage: window_scan URL [--levels N] [--jobs N] [--performance MS]\n"
                             "                   [--set Name=Value]... [--results FILE]\n", e.what());
        return 2;
    }
    // A private copy of the settings: what this run writes never reaches the user's own.
    const std::string realRegistry = plat::DefaultRegistryFile();
    const std::string realKey = fs::path(realRegistry).parent_path() / "credentials.key";
    const fs::path config = fs::temp_directory_path() / ("window-scan-" + std::to_string(::getpid()));
    fs::create_directories(config / "QNBK");
    fs::permissions(config, fs::perms::owner_all, fs::perm_options::replace);
    if (plat::FileExists(realRegistry)) fs::copy_file(realRegistry, config / "QNBK" / "registry");
    if (plat::FileExists(realKey)) fs::copy_file(realKey, config / "QNBK" / "credentials.key");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Qt wants a runtime folder; without one it would make its own in the temp folder and leave it.
    ::setenv("XDG_RUNTIME_DIR", config.c_str(), 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    {
        plat::TRegistry reg;
        reg.OpenKey(prowl::kProwlixKey, true);
        if (options.Performance) reg.WriteString("performance", std::to_string(*options.Performance));
        for (const auto& [name, value] : options.Sets) reg.WriteString(name, value);
        reg.CloseKey();
    }

    prowl::TApplication app(argc, argv);
    prowl::InstallGuiPump();
    int status = 1;
    {
        prowl::TmainOptions o;
        o.appFolder = plat::DefaultAppFolder("prowlscan");
        o.programPath = o.appFolder + "prowlscan";
        std::string failure;
        o.hooks.message = [&](prowl::MsgKind, const std::string& text) { failure = text; };
        std::string summary;
        o.runModal = [&](QDialog& d) {
            if (auto* s = qobject_cast<prowl::TForm1*>(&d))
                for (QLabel* l : {s->pcrawled, s->lfound, s->efound, s->ttime, s->atime})
                    summary += "  " + l->text().toStdString() + "\n";
            return int(QDialog::Accepted);
        };
        prowl::Tmain window(o);
        window.resize(900, 600);
        window.show();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        window.cmbUrl->setEditText(QString::fromStdString(options.Url));
        window.levelsSpinEdit->setValue(options.Levels);
        window.threadsSpinEdit->setValue(options.Jobs);

        const auto started = std::chrono::steady_clock::now();
        window.StartButton->click();   // returns when the scan is over
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        prowl::TResultList& rows = window.ResultList();
        const bool completed = !summary.empty() && failure.empty();
        if (!failure.empty()) std::fprintf(stderr, "window_scan: %s\n", failure.c_str());
        std::printf("Window scan of %s %s\n", options.Url.c_str(), completed ? "complete" : "FAILED");
        std::printf("%s", summary.c_str());
        std::printf("Rows: %d  Pages done: %d  Errors: %s\n", rows.Count(), rows.pagesDoneCount,
                    plat::Trim(rows.Status().ErrorsStaticText.substr(8)).c_str());
        std::printf("Seconds: %.3f\n", seconds);
        rusage used{};
        if (getrusage(RUSAGE_THREAD, &used) == 0) {
            const auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
            std::printf("UI thread CPU seconds: %.3f\n", secs(used.ru_utime) + secs(used.ru_stime));
        }
        status = completed ? 0 : 1;
        if (!options.ResultsFile.empty()) {
            try {
                prowl::WriteResultsFile(rows, options.ResultsFile, false);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "window_scan: error saving %s: %s\n", options.ResultsFile.c_str(), e.what());
                status = 1;
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }
    std::error_code ec;
    fs::remove_all(config, ec);
    return status;
}
