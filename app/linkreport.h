// The HTML link report: the result list filtered by status and file category, optionally grouped
// (file type, status, protocol, content type, day of last change), written into the report page.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/reporttemplate.h"
#include "app/resultlist.h"
#include "app/scansettings.h"
#include "app/sortfind.h"

namespace prowl {

// Groupings of the link report (RptGroupResultsOpt).
enum LinkReportGrouping : int {
    lrgNone = 0,
    lrgFileType = 1,
    lrgStatus = 2,
    lrgProtocol = 3,
    lrgContentType = 4,
    lrgLastModified = 5,
};

// The key of every row when the report is not grouped.
inline constexpr const char* kNoGroupingKey = "<|NOGROUPING|>";

// Broken: the trimmed status is not empty and, lower-cased, none of "ok", "unread" and "n/a".
bool IsBrokenStatus(std::string_view status);

// What the link report reads besides the rows.
struct TLinkReportContext {
    TResultList& list;
    int& sortColumn;                  // the window's; saved and restored around the grouping sort
    ScanSettings& settings;           // UseTemplates is switched off when the template cannot be read
    std::string startUrl;             // the text of the start-URL box
    DateParser parseDate;             // Tdb::ParseHttpDate
    plat::TDateTime now = 0;          // the report's date
    TReportFooterLink footer = ReportFooterLink();
};

// The group key of a row under a grouping.
std::string LinkReportGroupKey(const ResultItem& row, int grouping, const DateParser& parseDate);

// The page of the link report. The list is sorted by URL for a grouped report and its order
// restored before the rows are read from a copy: window events run between rows (the pacing
// hook), never over the live list.
// Throws kNoResultsToOutput when the list has no rows.
std::string BuildLinkReport(TLinkReportContext& ctx);
// Tmain.WriteLinkReport: the page written to fileName (created or overwritten); errors of writing
// pass to the caller.
void WriteLinkReport(const std::string& fileName, TLinkReportContext& ctx);

inline constexpr const char* kLinkReportName = "LinkScan.htm";
inline constexpr const char* kSaveReportError = "Error Saving HTML Report File: ";

// GenerateHTML1Click: no rows gives the error box; else the file (default name or the save
// dialog), the report written by write and opened. Returns the file written ("" when none).
std::string GenerateHTML(bool hasRows, bool defaultNames, const std::string& appFolder, TReportSaveDialog& dialog,
                         const TReportCommandHooks& hooks, const std::function<void(const std::string&)>& write);

}  // namespace prowl
