#include "app/headlessscan.h"
#include "app/foldertree.h"
#include "app/linkreport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/resultlist.h"
#include "app/resultsfile.h"
#include "app/scansettings.h"
#include "app/startup.h"
#include "crawl/CrawlerMainf.h"
#include "crawl/crawlfrmauth.h"
#include "crawl/webdm.h"
#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/httpclient.h"
#include "platform/prompts.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/thread.h"

namespace prowl {

const char* const kScanUsage =
    "usage: scan URL [--levels N] [--jobs N] [--performance MS] [--pacing on|off]\n"
    "            [--set Name=Value]... [--form-data FILE] [--results FILE]\n"
    "            [--report FILE] [--site-map FILE]";

namespace {

// Both limits are allowed values. Text that is no number and a number out of range end in the same
// message, which names the option and its range.
int NumberArg(const std::string& option, const std::string& text, int low, int high) {
    int value = 0;
    if (!plat::TryStrToInt(text, value) || value < low || value > high)
        throw EScanArgsError(option + " needs a whole number from " + plat::IntToStr(low) + " to " +
                             plat::IntToStr(high) + ", not '" + text + "'");
    return value;
}

// Prompts of the form-data reader: nobody answers, the texts are kept for the error message.
class TSilentPrompts : public plat::Prompts {
public:
    std::string Texts;
    plat::TModalResult MessageDlg(const std::string& text, plat::TMsgDlgType, plat::TMsgDlgButtons, int) override {
        Texts += (Texts.empty() ? "" : "; ") + text;
        // Any question counts as cancelled, so the form reader cannot wait for an answer.
        return plat::TModalResult::mrCancel;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFileDialog(plat::TFileDialog&) override { return false; }
    bool SaveFileDialog(plat::TFileDialog&) override { return false; }
};

// Cuts off as many characters as the label has, without checking that they are the label. "Errors
// : 12" loses nine characters and gives 12. The min keeps substr from throwing on a shorter text,
// which then gives 0.
int CountAfter(const std::string& text, const std::string& label) {
    return plat::StrToIntDef(plat::Trim(text.substr(std::min(text.size(), label.size()))), 0);
}

// The private registry copy, for the signal handler: fixed buffers, nothing to allocate there.
char g_copyPath[4096];
char g_copyLock[4096 + 8];
struct sigaction g_oldInt, g_oldTerm;

extern "C" void RemoveCopyOnSignal(int sig) {
    const int saved = errno;
    if (g_copyPath[0]) {
        ::unlink(g_copyPath);
        ::unlink(g_copyLock);
    }
    errno = saved;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Removes the private registry copy however the run ends, an interrupt or termination signal
// included (a killed run's copy goes at the next start).
struct TTempFile {
    std::string Path;
    void Set(const std::string& path) {
        Path = path;
        const std::string lock = path + ".lock";
        if (path.size() >= sizeof g_copyPath) return;
        std::memcpy(g_copyPath, path.c_str(), path.size() + 1);
        std::memcpy(g_copyLock, lock.c_str(), lock.size() + 1);
        struct sigaction sa {};
        sa.sa_handler = RemoveCopyOnSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &g_oldInt);
        ::sigaction(SIGTERM, &sa, &g_oldTerm);
    }
    ~TTempFile() {
        if (Path.empty()) return;
        if (g_copyPath[0]) {
            ::sigaction(SIGINT, &g_oldInt, nullptr);
            ::sigaction(SIGTERM, &g_oldTerm, nullptr);
            g_copyPath[0] = 0;
        }
        std::error_code ec;
        std::filesystem::remove(Path, ec);
        std::filesystem::remove(Path + ".lock", ec);
    }
};

}  // namespace

TScanOptions ParseScanArgs(const std::vector<std::string>& args) {
    TScanOptions o;
    bool haveUrl = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw EScanArgsError(a + " needs a value");
            return args[++i];
        };
        if (a == "--levels") {
            o.Levels = NumberArg(a, value(), 0, 1000000);
        } else if (a == "--jobs") {
            o.Jobs = NumberArg(a, value(), 1, 9);
        } else if (a == "--performance") {
            o.Performance = NumberArg(a, value(), 0, 60000);
        } else if (a == "--pacing") {
            const std::string& v = value();
            if (v != "on" && v != "off") throw EScanArgsError("--pacing needs on or off, not '" + v + "'");
            o.Pacing = v == "on";
        } else if (a == "--set") {
            const std::string& v = value();
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) throw EScanArgsError("--set needs Name=Value, not '" + v + "'");
            o.Sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--form-data") {
            o.FormDataFile = value();
        } else if (a == "--results") {
            o.ResultsFile = value();
        } else if (a == "--report") {
            o.ReportFile = value();
        } else if (a == "--site-map") {
            o.SiteMapFile = value();
        } else if (!a.empty() && a[0] == '-') {
            throw EScanArgsError("unknown option " + a);
        } else if (haveUrl) {
            throw EScanArgsError("more than one URL: " + a);
        } else {
            o.Url = plat::Trim(a);
            haveUrl = true;
        }
    }
    if (o.Url.empty()) throw EScanArgsError("no start URL");
    return o;
}

void HandOverScanSettings(TCrawlerMain& ctl, const ScanSettings& settings, bool logging, const std::string& startUrl,
                          int levels, int jobs) {
    ctl.MaxJobs = jobs;
    ctl.SetReportAllUrls(settings.ReportAllUrls());
    ctl.ReturnedScopeStartDir = settings.ReturnedScopeStartDir();
    ctl.CrawlExcDyn = settings.CrawlExcDyn;
    ctl.Logging = logging;
    ctl.ValBookmarks = settings.ValBookmarks;
    ctl.SecurityFlags = settings.SecurityFlagsOpt;
    ctl.Timeout = settings.TimeOut;
    ctl.UserAgentName = settings.UserAgent;
    ctl.UserAgent = settings.ResolvedUserAgent.empty() ? "QBRK - VTQ Scanner" : settings.ResolvedUserAgent;
    // Has to follow the line above, since it passes on the agent text just resolved there,
    // including the fallback for an empty one.
    ctl.SetClientTimeoutAndAgent(settings.TimeOut, ctl.UserAgent);
    ctl.BlankMarkedSections = true;
    ctl.SetStayInStartDir(settings.StayInStartDir());
    ctl.SetStartUrl(startUrl);
    ctl.SetWebUser(settings.UserWeb);
    ctl.SetWebPassword(settings.PasswordWeb);
    ctl.SetLevels(levels);
    ctl.SetStayInDomain(settings.StayOnSite());
    ctl.SetTreatAsDir(settings.treatasdir);
    ctl.SetSkipQueryUrls(false);
    ctl.ProxyServer = settings.ProxyServer();
    ctl.ProxyUser = settings.ProxyUser;
    ctl.ProxyPassword = settings.ProxyPass;
    ctl.ExcludedPrefixes = settings.ExclusionList;
    ctl.WriteBadLinks = true;
    ctl.ReadRobots = settings.ReadRobotsTxt;
    ctl.Performance = [&settings] { return settings.performance; };
}

void HandOverLoginForm(TCrawlerMain& ctl, const TAuthFormData& form) {
    ctl.UseLoginForm = true;
    ctl.FormFields = form.Fields;
    ctl.FormAction = form.Action;
    ctl.FormMethod = form.Method;
    ctl.FormName = form.FormName;
    ctl.FormEnctype = form.Enctype;
}

TScanSummary RunHeadlessScan(const TScanOptions& options, const std::string& appFolder, TResultList& results,
                             const std::string& caFile) {
    TScanSummary summary;
    const auto started = std::chrono::steady_clock::now();
    plat::NetworkGlobalInit();
    if (options.Pacing) plat::SetPacing(*options.Pacing);

    // The start URL as the Start command checks it.
    if (options.Url.empty()) {
        summary.Error = "Please enter or select a starting url.";
        return summary;
    }
    const std::string lower = plat::LowerCase(options.Url);
    if (lower.rfind("http:", 0) != 0 && lower.rfind("https:", 0) != 0) {
        summary.Error = "Starting Url: " + options.Url + " must start with either http: or https:";
        return summary;
    }

    // The settings, from a private copy of the registry with the overrides applied.
    Tdb tdb(appFolder);
    ScanSettings settings;
    TWindowSettings window;
    TTempFile regCopy;
    try {
        const std::string tmp = plat::AppPath(appFolder, "~tmp\\");
        std::filesystem::create_directories(tmp);
        RemoveKilledRunLeftovers(appFolder);
        regCopy.Set(tmp + ScanRegistryCopyName(static_cast<long>(::getpid())));
        const std::string real = plat::DefaultRegistryFile();
        std::filesystem::remove(regCopy.Path);
        // It holds the settings (user names, protected passwords): readable by the owner only.
        // Removed when the run ends, so neither the copy nor the overrides need a sync to disk.
        if (plat::FileExists(real)) plat::WriteFileReplace(regCopy.Path, plat::ReadFileBytes(real), 0600);
        plat::SetRegistryScratch(regCopy.Path);
        plat::TRegistry reg(regCopy.Path);
        if (!options.Sets.empty()) {
            reg.OpenKey(kProwlixKey, true);
            for (const auto& [name, value] : options.Sets) reg.WriteString(name, value);
            reg.CloseKey();
        }
        LoadWindowSettings(reg, window, settings);
        settings.LoadCrawlSettings(reg, tdb, "");
    } catch (const std::exception& e) {
        summary.Error = std::string("Error reading the settings: ") + e.what();
        return summary;
    }
    if (options.Performance) settings.performance = *options.Performance;

    std::vector<std::string> noArgs;
    TCrawlerMain ctl(appFolder, results, noArgs);
    try {
        // The login form, as the dialog hands it to the Start command.
        if (!options.FormDataFile.empty()) {
            TSilentPrompts prompts;
            Tcrawlfrmauth form(appFolder, tdb, prompts);
            form.FormDataPath = options.FormDataFile;
            form.SetPageUrl(options.Url);
            if (!form.LoadFormData())
                throw EScanArgsError("The form-data file " + options.FormDataFile + " holds no form for " + options.Url +
                                     (prompts.Texts.empty() ? "" : ": " + prompts.Texts));
            HandOverLoginForm(ctl, form.AuthFormData());
        }

        HandOverScanSettings(ctl, settings, window.EnableLogging, options.Url, options.Levels, options.Jobs);
        ctl.CAFile = caFile;
    } catch (const std::exception& e) {
        summary.Error = e.what();
        return summary;
    }

    results.Clear();
    try {
        ::unlink(ctl.ScanLogFile.c_str());
        ctl.InitScan();
        if (!ctl.StopRequested) ctl.RunScan();
        ctl.LogMsg("Link Scan Complete.");
        summary.Completed = true;
    } catch (const std::exception& e) {
        ctl.StopScan();
        ctl.LogMsg(std::string("** ERROR - ") + e.what());
        summary.Error = e.what();
    }
    results.FlushAnchorFiles();
    summary.Rows = results.Count();
    summary.PagesDone = results.pagesDoneCount;
    summary.Errors = CountAfter(results.Status().ErrorsStaticText, "Errors : ");
    summary.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.ResultsFile.empty()) {
        try {
            WriteResultsFile(results, options.ResultsFile, false);
        } catch (const std::exception& e) {
            summary.Completed = false;
            summary.Error = "Error saving " + options.ResultsFile + ": " + e.what();
        }
    }
    if (!options.ReportFile.empty() && results.Count() > 0) {
        int sortColumn = -1;
        TLinkReportContext report{results, sortColumn, settings, options.Url,
                                  [&tdb](const std::string& t) { return tdb.ParseHttpDate(t); }, plat::Now()};
        try {
            WriteLinkReport(options.ReportFile, report);
        } catch (const std::exception& e) {
            summary.Completed = false;
            summary.Error = std::string(kSaveReportError) + options.ReportFile + ": " + e.what();
        }
    }
    if (!options.SiteMapFile.empty() && results.Count() > 0) {
        int sortColumn = -1;
        TFolderViewContext view{results, sortColumn, settings, options.Url,
                                [&tdb](const std::string& t) { return tdb.ParseHttpDate(t); }, plat::Now()};
        try {
            TFolderTree tree;
            RebuildFolderTree(tree, view);
            WriteSiteMap(options.SiteMapFile, tree, view);
        } catch (const std::exception& e) {
            summary.Completed = false;
            summary.Error = std::string(kSiteMapError) + options.SiteMapFile + ": " + e.what();
        }
    }
    return summary;
}

}  // namespace prowl
