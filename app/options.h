// The rules of the options dialog: which value of the settings each control shows, how the
// dialog reads them (the global key, then the key of the project it edits) and writes them
// (Ok), the exclusion list with its own Save, and the template picker. The window
// (app/ui/ProjOptions.h) binds its controls to TOptionsValues and forwards its buttons.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "app/listeditor.h"
#include "platform/stringlist.h"

namespace plat {
class Prompts;
class TRegistry;
}

namespace prowl {

class Tdb;

// The pages in their order, with their help contexts.
inline constexpr std::array<const char*, 6> kOptionsPages = {"Crawler", "Exclusions", "Connection",
                                                             "Security", "Output", "Filter"};
inline constexpr std::array<int, 6> kOptionsPageHelp = {200, 201, 202, 204, 203, 205};
// The security boxes' bits, box by box.
inline constexpr std::array<int, 6> kSecurityBits = {1, 2, 4, 8, 16, 32};

// The range of a spin edit; a value read from the settings is brought into it.
struct TSpinRange {
    int Min, Max;
    int Clamp(int v) const { return v < Min ? Min : v > Max ? Max : v; }
};
inline constexpr TSpinRange kTimeoutRange{0, 1000}, kPerformanceRange{0, 50}, kRetriesRange{0, 100},
    kProxyPortRange{0, 65500};

// What the controls hold. Texts are the stored bytes, except MemoExclusions, which is the
// memo's shown text (UTF-8, lines joined by "\n").
struct TOptionsValues {
    int RadioGroup1 = 0;          // crawler scope
    int RadioGroup3 = 0;          // returned URL scope
    int UserAgent = -1;           // index into UserAgentItems; -1: none chosen
    int timeoutSpinEdit = 60;
    int RzSpinEdit1 = 10;         // performance level
    int retrySpinEdit = 3;
    bool cbtreatasdir = false, cbCrawlExcDyn = false, cbValBookmarks = false;
    int RadioGroup2 = 0;          // exclusion option
    std::string MemoExclusions;
    std::string EditAddress;
    int ProxyPortSpinEdit = 80;
    std::string EditUser, EditPass, UserWeb, PasswordWeb;
    std::array<bool, 6> cbSecFlag{};  // cbSec1Flag ... cbSec32Flag
    int rgGroupResultsOpt = 0;
    bool cbUseTemplates = false;
    std::string detedit;          // report template file
    int cmbStatusFilter = 0;
    std::array<bool, 15> cbShow;  // the show boxes, in the order of kReportShowNames
    TOptionsValues() { cbShow.fill(true); }
};

class TProjOptions {
public:
    TProjOptions(std::string appFolder, Tdb& db, plat::Prompts& prompts);

    TOptionsValues values;
    std::string Caption = "Options";
    // "Default" followed by the names of the user-agent list.
    std::vector<std::string> UserAgentItems;
    // The lines of Lists/useragents.lls (name=agent).
    plat::TStringList UserAgentLines;
    int SecurityValue = 0;

    // The user agents, the exclusion memo and the values of the global key.
    void FormCreate();
    // The project whose key the dialog edits ("" for the global key); loads its values.
    void SetProject(const std::string& name);
    const std::string& ProjectName() const { return projectName_; }
    // Reads the values of the key of the project set; false when nothing could be read.
    bool LoadOptions();
    // Writes them there; true when the key opened and every value was written.
    bool SaveOptions();
    // Ok: saves and tells the user; true when the dialog may close.
    bool btnOKClick();
    // The exclusion controls are enabled for "Use List of Exclusions below" only.
    bool ExclusionControlsEnabled() const { return values.RadioGroup2 == 2; }
    // Writes the memo to Lists/robotexclude.lls and tells the user; true when written.
    bool btnSDefaultsClick();
    // The template picker; true when a file was chosen (it is then in values.detedit).
    bool deteditButtonClick();
    std::string ExclusionFile() const;

private:
    bool ReadValues(plat::TRegistry& reg);
    std::string appFolder_;
    Tdb& db_;
    plat::Prompts& prompts_;
    std::string projectName_;
    TListText exclusions_;
};

}  // namespace prowl
