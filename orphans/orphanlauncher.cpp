#include "orphans/orphanlauncher.h"

#include "app/linkreport.h"
#include "app/scansettings.h"
#include "crawl/DirUtils.h"
#include "orphans/ofamain.h"
#include "orphans/orphanreport.h"
#include "platform/strings.h"

namespace prowl {

using plat::Trim;

TOrphanWizardValues TakeWizardValues(const TorphRpt& wizard) {
    TOrphanWizardValues v;
    v.results = wizard.Results;
    v.LocalDefaultPage = Trim(wizard.LFSDefaultPageEdit);
    v.FtpDefaultPage = Trim(wizard.FTPDefaultPageEdit);
    v.FileTypeMode = wizard.FileTypes == TFileTypeChoice::Include   ? 1
                     : wizard.FileTypes == TFileTypeChoice::Exclude ? 2
                                                                    : 0;
    v.IncludeTypes = wizard.IncludeTypesText();
    v.ExcludeTypes = wizard.ExcludeTypesText();
    v.ExcludedFolderText = wizard.ExcludedFolderText();
    return v;
}

void SetAnalysisRunValues(TOFAMain& ofa, const TOrphanWizardValues& v, const ScanSettings& settings, bool logging) {
    const TorphRptResults& r = v.results;
    ofa.AnalysisKind = r.Ftp ? 1 : 0;
    ofa.MaxJobs = r.Threads;
    ofa.FtpServer = r.FtpServer;
    ofa.FtpPort = r.FtpPort;
    ofa.FtpPassive = r.FtpPassive;
    ofa.FtpUser = r.FtpUser;
    ofa.FtpPassword = r.FtpPassword;
    ofa.FtpStartPath = AddUrlSlash(r.FtpStartPath);
    ofa.FtpBaseUrl = AddUrlSlash(r.FtpBaseUrl);
    ofa.LocalStartFolder = AddBackslash(r.WebRoot);
    ofa.LocalBaseUrl = AddUrlSlash(r.LocalBaseUrl);
    ofa.LocalDefaultPage = v.LocalDefaultPage;
    ofa.FtpDefaultPage = v.FtpDefaultPage;
    ofa.FileTypeMode = v.FileTypeMode;
    ofa.IncludeTypes = v.IncludeTypes;
    ofa.ExcludeTypes = v.ExcludeTypes;
    ofa.ExcludedFolderText = v.ExcludedFolderText;
    ofa.Timeout = settings.TimeOut;
    ofa.ProxyServer = settings.ProxyServer();
    ofa.ProxyUser = settings.ProxyUser;
    ofa.ProxyPassword = settings.ProxyPass;
    ofa.Logging = logging;
    ofa.TreatAsDir = settings.treatasdir;
    ofa.CloseWhenDone = true;
}

std::string OrphanReportStart(const TOrphanWizardValues& v) {
    const TorphRptResults& r = v.results;
    return OrphanStartLocation(r.Ftp, r.FtpServer, r.FtpPort, r.FtpStartPath, r.WebRoot);
}

std::string OrphanReportBaseUrl(const TOrphanWizardValues& v) {
    return AddUrlSlash(v.results.Ftp ? v.results.FtpBaseUrl : v.results.LocalBaseUrl);
}

std::string OrphanReportQuestion(int count) {
    return "The analysis found " + plat::IntToStr(count) + " orphan file(s)." + "\r\n" +
           "Would you like to generate the Orphan Files Report?";
}

std::string OfferOrphanReport(const plat::TStringList& entries, const std::string& appFolder, TReportSaveDialog& dialog,
                              const TOrphanReportHooks& hooks, const std::function<void(const std::string&)>& write) {
    // 10
    if (entries.Count() == 0) {
        if (hooks.information) hooks.information(kNoOrphanFiles);
        return "";
    }
    // 11
    if (!hooks.confirm || !hooks.confirm(OrphanReportQuestion(entries.Count()))) return "";
    // 12
    plat::TFileDialog d = dialog.PrepareUnnamed(appFolder);
    if (!hooks.report.saveDialog || !hooks.report.saveDialog(d)) return "";
    dialog.FileName = d.FileName;
    // 13
    if (hooks.processMessages) hooks.processMessages();
    return WriteAndOpenReport(Trim(d.FileName), kSaveReportError, hooks.report, write);
}

}  // namespace prowl
