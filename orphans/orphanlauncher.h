// The main window's command "Orphan File Analysis..." without its windows: the values it takes
// from the wizard, the run values it gives the analysis, the texts of its report, and what it
// offers once the analysis has ended (no files, the question, the save dialog, the report).
#pragma once
#include <functional>
#include <string>

#include "app/reporttemplate.h"
#include "orphans/orphrpt.h"
#include "platform/stringlist.h"

namespace prowl {

class TOFAMain;
struct ScanSettings;

inline constexpr const char* kNoOrphanFiles = "The analysis found no orphan files to report on.";

// What the command keeps of the wizard once it is gone.
struct TOrphanWizardValues {
    TorphRptResults results;
    std::string LocalDefaultPage, FtpDefaultPage;   // trimmed
    int FileTypeMode = 0;                           // 1 include list, 2 exclude list, 0 all files
    std::string IncludeTypes, ExcludeTypes, ExcludedFolderText;   // comma text, trimmed
};
TOrphanWizardValues TakeWizardValues(const TorphRpt& wizard);

// The analysis's run values: the wizard's, the link checker's time-out, proxy and treatasdir,
// the window's logging switch; the window closes itself when done.
void SetAnalysisRunValues(TOFAMain& ofa, const TOrphanWizardValues& v, const ScanSettings& settings, bool logging);

// The report's start location and base URL (with its trailing "/").
std::string OrphanReportStart(const TOrphanWizardValues& v);
std::string OrphanReportBaseUrl(const TOrphanWizardValues& v);

// "The analysis found N orphan file(s)." CR LF "Would you like to generate the Orphan Files Report?"
std::string OrphanReportQuestion(int count);

struct TOrphanReportHooks {
    std::function<void(const std::string&)> information;   // an information box
    std::function<bool(const std::string&)> confirm;       // OK and Cancel: true for OK
    std::function<void()> processMessages;
    TReportCommandHooks report;                            // save dialog, error box, open, cursor
};

// After a successful analysis: no entry gives the information box; otherwise the question, the
// save dialog (in the folder of its last name, without a proposed name), write(file) and the
// file opened; a failure shows "Error Saving HTML Report File: " + name + CR LF + cause.
// Returns the file written ("" when none).
std::string OfferOrphanReport(const plat::TStringList& entries, const std::string& appFolder, TReportSaveDialog& dialog,
                              const TOrphanReportHooks& hooks, const std::function<void(const std::string&)>& write);

}  // namespace prowl
