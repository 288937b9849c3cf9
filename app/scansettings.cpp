#include "app/scansettings.h"

#include "app/filetypes.h"
#include "crawl/parseutils.h"
#include "crawl/webdm.h"
#include "platform/apppaths.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace prowl {

std::string ProjectKey(const std::string& projectName) {
    return std::string(kProjectsKey) + plat::Trim(projectName);
}

// A name made only of spaces counts as no project. Without this test ProjectKey would return the
// bare kProjectsKey prefix, and the values would land beside the projects instead of inside one.
std::string SettingsKey(const std::string& projectName) {
    return plat::Trim(projectName).empty() ? std::string(kProwlixKey) : ProjectKey(projectName);
}

// ---------------------------------------------------------------- single values

bool RegReadFlag(plat::TRegistry& reg, const std::string& name) {
    // Only a trimmed "1" means on; other text, "true" included, reads as off.
    return plat::Trim(reg.ReadString(name)) == "1";
}

// Text that is not a number gives def. There is no range check, so a stored "-5" comes back as -5
// and the caller has to cope with it.
int RegReadInt(plat::TRegistry& reg, const std::string& name, int def) {
    return plat::StrToIntDef(plat::Trim(reg.ReadString(name)), def);
}

std::string RegReadText(plat::TRegistry& reg, const std::string& name) {
    return plat::Trim(reg.ReadString(name));
}

std::string RegReadPassword(plat::TRegistry& reg, Tdb& tdb, const std::string& name) {
    // The text is passed on untrimmed, unlike in RegReadText, so that DecodePassword gets just
    // what RegWritePassword stored.
    return tdb.DecodePassword(reg.ReadString(name));
}

// An empty result means the value is absent or not a number, which lets both loaders keep the
// performance they already have. Negative numbers are raised to 0: "-3" gives 0, "7" gives 7.
std::optional<int> RegReadPerformance(plat::TRegistry& reg) {
    if (!reg.ValueExists("performance")) return std::nullopt;
    int value = 0;
    if (!plat::TryStrToInt(plat::Trim(reg.ReadString("performance")), value)) return std::nullopt;
    return value < 0 ? 0 : value;
}

void RegWriteFlag(plat::TRegistry& reg, const std::string& name, bool on) {
    reg.WriteString(name, BoolTo01(on));
}

void RegWriteInt(plat::TRegistry& reg, const std::string& name, int value) {
    reg.WriteString(name, plat::IntToStr(value));
}

void RegWritePassword(plat::TRegistry& reg, Tdb& tdb, const std::string& name,
                      const std::string& password) {
    reg.WriteString(name, tdb.EncodePassword(password));
}

// ---------------------------------------------------------------- ScanSettings

const std::array<const char*, 15> kReportShowNames = {
    "AdvRptShowWebFiles",        "AdvRptShowBookmarks",        "AdvRptShowZIPFiles",
    "AdvRptShowPDFFiles",        "AdvRptShowImageFiles",       "AdvRptShowMultiMediaFiles",
    "AdvRptShowSoundFiles",      "AdvRptShowASPFiles",         "AdvRptShowWordDocuments",
    "AdvRptShowPowerPointFiles", "AdvRptShowExcelFiles",       "AdvRptShowTextFiles",
    "AdvRptShowExecutableFiles", "AdvRptShowDynamicLinkLibraryFiles", "AdvRptShowOtherFiles",
};

std::array<bool*, 15> ScanSettings::ReportShowFlags() {
    return {&AdvRptShowWebFiles,        &AdvRptShowBookmarks,        &AdvRptShowZIPFiles,
            &AdvRptShowPDFFiles,        &AdvRptShowImageFiles,       &AdvRptShowMultiMediaFiles,
            &AdvRptShowSoundFiles,      &AdvRptShowASPFiles,         &AdvRptShowWordDocuments,
            &AdvRptShowPowerPointFiles, &AdvRptShowExcelFiles,       &AdvRptShowTextFiles,
            &AdvRptShowExecutableFiles, &AdvRptShowDynamicLinkLibraryFiles, &AdvRptShowOtherFiles};
}

std::string ScanSettings::ProxyServer() const {
    // Without a ProxyIP the port is ignored and the result is empty. With ProxyIP "proxy" and
    // ProxyPort 8080 it is "proxy:8080".
    return ProxyIP.empty() ? std::string() : ProxyIP + ":" + plat::IntToStr(ProxyPort);
}

// Maps a file category code to its report flag. A code without a case of its own follows
// AdvRptShowOtherFiles, so a new category stays under that flag until it gets a case here.
bool ScanSettings::ShowsCategory(int code) const {
    switch (code) {
        case fcWebPage: return AdvRptShowWebFiles;
        case fcImage: return AdvRptShowImageFiles;
        case fcText: return AdvRptShowTextFiles;
        case fcExecutable: return AdvRptShowExecutableFiles;
        case fcBookmark: return AdvRptShowBookmarks;
        case fcASP: return AdvRptShowASPFiles;
        case fcZIP: return AdvRptShowZIPFiles;
        case fcMultiMedia: return AdvRptShowMultiMediaFiles;
        case fcExcel: return AdvRptShowExcelFiles;
        case fcPDF: return AdvRptShowPDFFiles;
        case fcWord: return AdvRptShowWordDocuments;
        case fcSound: return AdvRptShowSoundFiles;
        case fcPowerPoint: return AdvRptShowPowerPointFiles;
        case fcDLL: return AdvRptShowDynamicLinkLibraryFiles;
        default: return AdvRptShowOtherFiles;
    }
}

bool ScanSettings::LoadCrawlSettings(plat::TRegistry& reg, Tdb& tdb,
                                     const std::string& projectName) {
    BlankMarkedSections = true;
    treatasdir = false;
    SkipQueryUrls = false;
    CrawlExcDyn = false;
    ReadRobotsTxt = false;

    try {
        if (!reg.OpenKey(SettingsKey(projectName), true)) return false;
    } catch (...) {
        return false;
    }
    try {
        CrawlerSetting = RegReadInt(reg, "CrawlerSetting", 0);
        ReturnedURLSetting = RegReadInt(reg, "ReturnedURLSetting", 0);
        treatasdir = RegReadFlag(reg, "treatasdir");
        CrawlExcDyn = RegReadFlag(reg, "CrawlExcDyn");
        ValBookmarks = RegReadFlag(reg, "ValBookmarks");
        UseTemplates = RegReadFlag(reg, "UseTemplates");
        if (auto p = RegReadPerformance(reg)) performance = *p;
        RptTemplate = RegReadText(reg, "RptTemplate");
        if (UseTemplates && (RptTemplate.empty() || !plat::FileExists(RptTemplate)))
            UseTemplates = false;

        AdvRptStatusFilterOpt = 0;
        const std::array<bool*, 15> shows = ReportShowFlags();
        for (bool* flag : shows) *flag = true;
        if (reg.ValueExists("RptGroupResultsOpt"))
            RptGroupResultsOpt = RegReadInt(reg, "RptGroupResultsOpt", 0);
        if (reg.ValueExists("AdvRptStatusFilterOpt"))
            AdvRptStatusFilterOpt = RegReadInt(reg, "AdvRptStatusFilterOpt", 0);
        for (size_t i = 0; i < shows.size(); ++i)
            if (reg.ValueExists(kReportShowNames[i])) *shows[i] = RegReadFlag(reg, kReportShowNames[i]);

        SecurityFlagsOpt = RegReadInt(reg, "SecurityFlagsOpt", 0);
        TimeOut = RegReadInt(reg, "TimeOut", 60);
        retries = RegReadInt(reg, "retries", 3);
        UserWeb = RegReadText(reg, "UserWeb");
        PasswordWeb = RegReadPassword(reg, tdb, "PasswordWeb");
        UserAgent = reg.ReadString("UserAgent");
        ResolvedUserAgent = tdb.GetUserAgent(UserAgent);
        ProxyIP = RegReadText(reg, "ProxyIP");
        ProxyPort = RegReadInt(reg, "ProxyPort", 80);
        ProxyUser = RegReadText(reg, "ProxyUser");
        ProxyPass = RegReadPassword(reg, tdb, "ProxyPass");

        ExclusionOption = RegReadInt(reg, "ExclusionOption", 0);
        if (ExclusionOption == 1) {
            ReadRobotsTxt = true;  // the scan fills the list from the site's robots.txt
        } else {
            ExclusionList.Clear();
            if (ExclusionOption == 2) {
                try {
                    LoadFileToList(plat::AppPath(tdb.AppFolder(), "lists\\robotexclude.lls"),
                                   ExclusionList);
                } catch (...) {
                    ExclusionList.Clear();
                }
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- window values

void ReadStartupValues(plat::TRegistry& reg, TWindowSettings& ws, const std::string& urlName) {
    ws.DefaultRN = RegReadFlag(reg, "DefaultRN");
    ws.BuildFolderTree = RegReadFlag(reg, "BuildFolderTree");
    ws.EnableLogging = RegReadFlag(reg, "EnableLogging");
    ws.lasturl = RegReadText(reg, urlName);
    ws.levels = RegReadInt(reg, "levels", 0);
    ws.threads = RegReadInt(reg, "threads", 6);
    ws.UseAuthForm = RegReadFlag(reg, "UseAuthForm");
}

bool LoadWindowSettings(plat::TRegistry& reg, TWindowSettings& ws, ScanSettings& settings) {
    try {
        if (!reg.OpenKey(kProwlixKey, true)) return false;
        ws.SaveSettingsOnClose = RegReadFlag(reg, "SaveSettingsonClose");
        if (reg.ValueExists("ShowToolBar")) ws.ShowToolBar = RegReadFlag(reg, "ShowToolBar");
        if (auto p = RegReadPerformance(reg)) settings.performance = *p;
        ReadStartupValues(reg, ws, "lasturl");
        ws.xMainWS = RegReadInt(reg, "xMainWS", ws.xMainWS);
        if (!ws.Maximized()) {
            ws.xMainT = RegReadInt(reg, "xMainT", ws.xMainT);
            ws.xMainL = RegReadInt(reg, "xMainL", ws.xMainL);
            ws.xMainW = RegReadInt(reg, "xMainW", ws.xMainW);
            ws.xMainH = RegReadInt(reg, "xMainH", ws.xMainH);
        }
    } catch (...) {
        return false;
    }
    return true;
}

namespace {

// The start-up values both save commands write to the settings key.
void WriteStartupValues(plat::TRegistry& reg, const TWindowSettings& ws) {
    // Writes to whichever key is open, so the caller must have opened the right one.
    RegWriteFlag(reg, "EnableLogging", ws.EnableLogging);
    RegWriteInt(reg, "levels", ws.levels);
    RegWriteInt(reg, "threads", ws.threads);
}

}  // namespace

bool SaveSettingsOnExit(plat::TRegistry& reg, const TWindowSettings& ws,
                        const std::string& projectName) {
    try {
        if (!reg.OpenKey(kProwlixKey, true)) return false;
        // Written even when off, so that switching the option off is itself remembered; the other
        // values are then left as they were.
        RegWriteFlag(reg, "SaveSettingsOnClose", ws.SaveSettingsOnClose);
        if (ws.SaveSettingsOnClose) {
            RegWriteFlag(reg, "ShowToolBar", ws.ShowToolBar);
            RegWriteInt(reg, "xMainW", ws.xMainW);
            RegWriteInt(reg, "xMainH", ws.xMainH);
            // A maximized window leaves the stored top and left untouched.
            if (!ws.Maximized()) {
                RegWriteInt(reg, "xMainT", ws.xMainT);
                RegWriteInt(reg, "xMainL", ws.xMainL);
            }
            RegWriteInt(reg, "xMainWS", ws.xMainWS);
            // The window values above belong to the shared key; the start-up values below go to
            // the project's key when a project is named. If that second key cannot be opened, the
            // result is false although the window values are already written.
            reg.CloseKey();
            if (!reg.OpenKey(SettingsKey(projectName), true)) return false;
            WriteStartupValues(reg, ws);
            reg.WriteString("lasturl", plat::Trim(ws.lasturl));
            RegWriteFlag(reg, "UseAuthForm", ws.UseAuthForm);
        }
        reg.CloseKey();
    } catch (...) {
        return false;
    }
    return true;
}

TSaveNowResult SaveSettingsNow(plat::TRegistry& reg, const TWindowSettings& ws,
                               const std::string& projectName) {
    const bool project = !plat::Trim(projectName).empty();
    std::string cause = "The settings key could not be opened.";
    try {
        if (reg.OpenKey(SettingsKey(projectName), true)) {
            RegWriteFlag(reg, "DefaultRn", ws.DefaultRN);
            RegWriteFlag(reg, "BuildFolderTree", ws.BuildFolderTree);
            WriteStartupValues(reg, ws);
            reg.WriteString(project ? "ProjectUrl" : "lasturl", plat::Trim(ws.lasturl));
            RegWriteFlag(reg, "UseAuthForm", ws.UseAuthForm);
            reg.CloseKey();   // commits to the file; a failure raises
            return {true, project ? "Project Settings Updated!" : "Settings Updated!"};
        }
    } catch (const std::exception& e) {
        cause = e.what();
    }
    return {false, "Unable to save the settings to " + reg.FileName() + "\r\n" + cause};
}

}  // namespace prowl
