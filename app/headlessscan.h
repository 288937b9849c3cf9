// A whole link scan without a window, for the scan benchmark tool (bench/scan.cpp) and the
// end-to-end tests: the settings are read from the registry as the program reads them, single
// values can be overridden by their registry names, the login form can come from a form-data
// file, and the rows go to a real result list.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace prowl {

class TResultList;
class TCrawlerMain;
struct ScanSettings;
struct TAuthFormData;

// Bad arguments of the scan tool; what() is the message for the user.
class EScanArgsError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct TScanOptions {
    std::string Url;
    int Levels = 1;
    int Jobs = 1;                        // 1 to 9
    std::optional<int> Performance;      // the pause setting in ms; unset: as stored
    std::optional<bool> Pacing;          // the fixed short pauses; unset: on
    std::vector<std::pair<std::string, std::string>> Sets;   // registry name, value
    std::string FormDataFile;            // a form-data file as the login-form dialog writes it
    std::string ResultsFile;             // where the rows go, one line each
    std::string ReportFile;              // the HTML link report of the rows, with the report settings
    std::string SiteMapFile;             // the site map of the start site, from the folder tree of the rows
};

// scan URL [--levels N] [--jobs N] [--performance MS] [--pacing on|off] [--set Name=Value]...
//      [--form-data FILE] [--results FILE] [--report FILE] [--site-map FILE]
//      (args without the program name)
TScanOptions ParseScanArgs(const std::vector<std::string>& args);
extern const char* const kScanUsage;

struct TScanSummary {
    bool Completed = false;   // the run ended without an error (a stopped or failed start page too)
    std::string Error;        // why not
    int Rows = 0, PagesDone = 0, Errors = 0;
    double Seconds = 0;
};

// Runs the scan with appFolder (trailing "/") as the program folder. The settings come from
// the registry file of the user (XDG_CONFIG_HOME); --set values are applied to a private copy,
// never written back. caFile: trust anchors for HTTPS in place of the system's (tests).
TScanSummary RunHeadlessScan(const TScanOptions& options, const std::string& appFolder,
                             TResultList& results, const std::string& caFile = "");

// What the Start command hands a new controller before InitScan: the job and level counts, the
// start URL (SetStartUrl: throws for a bad scheme) and every scan setting; the pause setting is
// read from settings at every pause, so settings must outlive the run. Logging: the window's
// logging switch.
void HandOverScanSettings(TCrawlerMain& ctl, const ScanSettings& settings, bool logging,
                          const std::string& startUrl, int levels, int jobs);
// The login form to post before the start page: its fields (name=value) and header values, as
// the login-form dialog or a form-data file gives them.
void HandOverLoginForm(TCrawlerMain& ctl, const TAuthFormData& form);

}  // namespace prowl
