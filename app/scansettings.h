// The link checker's settings in the registry: the crawl and report values a scan uses, and
// the window and start-up values of the main window, with the rules by which every value is
// stored (strings; flags "1"/"0"; numbers as decimal text; a missing or bad value gives its
// default; value names without regard to case).
#pragma once
#include <array>
#include <optional>
#include <string>

#include "platform/stringlist.h"

namespace plat {
class TRegistry;
}

namespace prowl {

class Tdb;

// The program's global key and the parent of its link-check projects.
inline constexpr const char* kProwlixKey = "\\SOFTWARE\\QNBK\\Prowlix\\";
inline constexpr const char* kProjectsKey = "\\SOFTWARE\\QNBK\\Prowlix\\Projects\\";

// The key of a project (the name trimmed).
std::string ProjectKey(const std::string& projectName);
// Where the crawl values live: the project key while a project is open, else the global key.
std::string SettingsKey(const std::string& projectName);

// Reading and writing one value by the storage rules, on the open key of reg.
// A flag is on exactly when its trimmed text is "1" (missing: off).
bool RegReadFlag(plat::TRegistry& reg, const std::string& name);
// Decimal from the trimmed text; def when missing or malformed.
int RegReadInt(plat::TRegistry& reg, const std::string& name, int def);
// The trimmed text ("" when missing).
std::string RegReadText(plat::TRegistry& reg, const std::string& name);
// A stored password in plain text, untrimmed ("" when missing or unreadable).
std::string RegReadPassword(plat::TRegistry& reg, Tdb& tdb, const std::string& name);
// The pause setting: only when present and a whole number (else nullopt); a negative one is 0.
std::optional<int> RegReadPerformance(plat::TRegistry& reg);
void RegWriteFlag(plat::TRegistry& reg, const std::string& name, bool on);
void RegWriteInt(plat::TRegistry& reg, const std::string& name, int value);
// Stores the protected form of the password (never the plain text).
void RegWritePassword(plat::TRegistry& reg, Tdb& tdb, const std::string& name,
                      const std::string& password);

// The fifteen report show values, in the order of their flags below.
extern const std::array<const char*, 15> kReportShowNames;

// The values that shape a scan and the reports, in memory.
struct ScanSettings {
    // crawl scope: 0 all links, 1 host only, 2 URL path only; other numbers act as 0
    int CrawlerSetting = 0;
    // scope of the reported URLs, same codes
    int ReturnedURLSetting = 0;
    bool treatasdir = false;
    bool CrawlExcDyn = false;
    bool ValBookmarks = false;
    bool UseTemplates = false;
    // pause of the scan loop in milliseconds; 10 until a stored value is read
    int performance = 10;
    std::string RptTemplate;
    int RptGroupResultsOpt = 0;
    int AdvRptStatusFilterOpt = 0;
    bool AdvRptShowWebFiles = true, AdvRptShowBookmarks = true, AdvRptShowZIPFiles = true,
         AdvRptShowPDFFiles = true, AdvRptShowImageFiles = true,
         AdvRptShowMultiMediaFiles = true, AdvRptShowSoundFiles = true,
         AdvRptShowASPFiles = true, AdvRptShowWordDocuments = true,
         AdvRptShowPowerPointFiles = true, AdvRptShowExcelFiles = true,
         AdvRptShowTextFiles = true, AdvRptShowExecutableFiles = true,
         AdvRptShowDynamicLinkLibraryFiles = true, AdvRptShowOtherFiles = true;
    int SecurityFlagsOpt = 0;
    int TimeOut = 60;        // seconds
    int retries = 3;         // kept and carried over; no scan uses it
    std::string UserWeb;
    std::string PasswordWeb;  // plain text in memory
    std::string UserAgent;    // the name as stored
    std::string ResolvedUserAgent;  // the agent text of that name
    std::string ProxyIP;
    int ProxyPort = 80;
    std::string ProxyUser;
    std::string ProxyPass;    // plain text in memory
    int ExclusionOption = 0;  // 0 none, 1 the site's robots.txt, 2 Lists/robotexclude.lls

    // Reset by every load; nothing stored changes them except as noted.
    bool BlankMarkedSections = true;  // blank "<![" ... "]>" sections
    bool SkipQueryUrls = false;
    bool ReadRobotsTxt = false;       // ExclusionOption 1
    plat::TStringList ExclusionList;  // excluded folders

    // Derived forms.
    bool StayOnSite() const { return CrawlerSetting == 1 || CrawlerSetting == 2; }
    bool StayInStartDir() const { return CrawlerSetting == 2; }
    bool ReportAllUrls() const { return ReturnedURLSetting != 1 && ReturnedURLSetting != 2; }
    bool ReturnedScopeStartDir() const { return ReturnedURLSetting == 2; }
    // The fifteen show flags, in the order of kReportShowNames.
    std::array<bool*, 15> ReportShowFlags();
    // host:port when a proxy host is set, else "".
    std::string ProxyServer() const;
    // The show flag of a report group's FileCategory code (unknown codes: "Other").
    bool ShowsCategory(int code) const;

    // Reads the crawl and report values from the settings key. When the key cannot be opened
    // the values keep what they held; an error while reading ends it silently, values read
    // before it keep their new contents. Passwords and user agents go through tdb, the
    // exclusion list comes from the Lists folder of tdb's program folder.
    // False when the key could not be opened or the reading ended early.
    bool LoadCrawlSettings(plat::TRegistry& reg, Tdb& tdb, const std::string& projectName);
};

// The window and start-up values: read into this struct for the window to apply, and filled
// by the window from its current state before they are saved.
struct TWindowSettings {
    bool SaveSettingsOnClose = false;  // check mark of "Save Settings on &Close"
    bool ShowToolBar = true;
    bool DefaultRN = false;
    bool BuildFolderTree = false;
    bool EnableLogging = false;
    std::string lasturl;               // text of the start-URL box
    int levels = 0;
    int threads = 6;
    bool UseAuthForm = false;
    int xMainWS = 0;                   // 0 normal, 1 minimized, 2 maximized
    int xMainT = 0, xMainL = 0, xMainW = 0, xMainH = 0;

    bool Maximized() const { return xMainWS == 2; }
    // The spin edits' values: levels 1 to 2147483647, jobs 1 to 9.
    int LevelsInRange() const { return levels < 1 ? 1 : levels; }
    int ThreadsInRange() const { return threads < 1 ? 1 : threads > 9 ? 9 : threads; }
};

// Reads the start-up values from the open key: the flags, the start URL from the value urlName
// ("lasturl" globally, "ProjectUrl" in a project), levels (default 0), jobs (default 6) and
// the login box.
void ReadStartupValues(plat::TRegistry& reg, TWindowSettings& ws, const std::string& urlName);

// Reads the window values (and the pause setting) from the global key. ws holds the window's
// current values beforehand: they are the defaults of the bounds and the state, and stay
// where nothing is read. False when the key could not be opened or reading ended early.
bool LoadWindowSettings(plat::TRegistry& reg, TWindowSettings& ws, ScanSettings& settings);

// At program end: "SaveSettingsOnClose", and only when it is set the window values to the
// global key and the start-up values to the settings key. True when every write succeeded.
bool SaveSettingsOnExit(plat::TRegistry& reg, const TWindowSettings& ws,
                        const std::string& projectName);

// "Save Settings Now": the start-up values to the project key (with "ProjectUrl") or, without
// a project, to the global key (with "lasturl"), committed to the file at once.
struct TSaveNowResult {
    bool written = false;
    // written: the information box's text; else the error box's (the file, CR LF, the cause).
    std::string text;
};
TSaveNowResult SaveSettingsNow(plat::TRegistry& reg, const TWindowSettings& ws,
                               const std::string& projectName);

}  // namespace prowl
