// The HTML orphan file report: every orphan file of an analysis, grouped by file type, in the
// report page shared with the link report, and the texts the launcher builds it from.
#pragma once
#include <string>

#include "app/filetypes.h"
#include "app/reporttemplate.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"

namespace prowl {

struct ScanSettings;

// What the report reads besides its entries.
struct TOrphanReportContext {
    ScanSettings& settings;         // UseTemplates is switched off when the template cannot be read
    const TFileTypes& fileTypes;    // the extension lists that give an entry its group
    plat::TDateTime now = 0;        // the report's date
    TReportFooterLink footer = ReportFooterLink();
};

// The start location of the report: for an FTP analysis the analysis's own root URL
// ("ftp://server:port" + the start path with "/" for "\", a leading and a trailing "/"), so
// the entries, which begin with it, are rewritten to the base URL; for a local analysis the web
// root folder with its trailing "/".
std::string OrphanStartLocation(bool ftp, const std::string& server, int port, const std::string& startPath,
                                const std::string& webRoot);

// The page: title, header paragraph, one section per file type with a row per entry (location,
// size, time), every value escaped. entries: OrphanFileEntry lines in the analysis's order.
std::string BuildOrphanReport(const std::string& startLocation, const std::string& baseUrl,
                              const plat::TStringList& entries, TOrphanReportContext& ctx);
// Tmain.WriteOrphanReport: the page written to fileName (created or replaced); errors of
// writing pass to the caller.
void WriteOrphanReport(const std::string& fileName, const std::string& startLocation, const std::string& baseUrl,
                       const plat::TStringList& entries, TOrphanReportContext& ctx);

}  // namespace prowl
