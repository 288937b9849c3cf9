// The orphan analysis command without its windows: the run values it hands the analysis, and
// what it offers once the analysis has ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scansettings.h"
#include "orphans/ofamain.h"
#include "orphans/orphanlauncher.h"

using namespace prowl;

namespace {

// Each input has its own value, so a field copied from the wrong source shows up as a mismatch. No
// run is started: the test reads back the fields that SetAnalysisRunValues filled in and the two
// texts the report takes from the same wizard values.
TEST(OrphanLauncher, HandsTheAnalysisTheWizardsValuesAndTheLinkCheckersSettings) {
    TOrphanWizardValues v;
    v.results.Ftp = true;
    v.results.Threads = 40;
    v.results.FtpServer = "ftp.site.test";
    v.results.FtpPort = 2121;
    v.results.FtpPassive = true;
    v.results.FtpUser = "web";
    v.results.FtpPassword = "pw";
    v.results.FtpStartPath = "/htdocs/";
    v.results.FtpBaseUrl = "http://site.test/";
    v.results.WebRoot = "/srv/www";
    v.FtpDefaultPage = "index.htm";
    v.FileTypeMode = 2;
    v.ExcludeTypes = ".bak,.tmp";
    v.ExcludedFolderText = "stats/";
    ScanSettings s;
    s.TimeOut = 17;
    s.ProxyIP = "proxy.test";
    s.ProxyPort = 3128;
    s.ProxyUser = "pu";
    s.ProxyPass = "pp";
    s.treatasdir = true;
    TOFAMain ofa("/tmp/none/");
    SetAnalysisRunValues(ofa, v, s, true);
    EXPECT_EQ(ofa.AnalysisKind, 1);
    EXPECT_EQ(ofa.MaxJobs, 40);
    EXPECT_EQ(ofa.FtpServer, "ftp.site.test");
    EXPECT_EQ(ofa.FtpPort, 2121);
    EXPECT_TRUE(ofa.FtpPassive);
    EXPECT_EQ(ofa.FtpUser, "web");
    EXPECT_EQ(ofa.FtpPassword, "pw");
    EXPECT_EQ(ofa.FtpStartPath, "/htdocs/");
    // The web root arrives as "/srv/www" and gains its closing "/". It is handed over even though
    // this is an FTP run.
    EXPECT_EQ(ofa.LocalStartFolder, "/srv/www/");
    EXPECT_EQ(ofa.FtpDefaultPage, "index.htm");
    EXPECT_EQ(ofa.FileTypeMode, 2);
    EXPECT_EQ(ofa.ExcludeTypes, ".bak,.tmp");
    EXPECT_EQ(ofa.ExcludedFolderText, "stats/");
    EXPECT_EQ(ofa.Timeout, 17);
    // Host and port travel as one text: "proxy.test" and 3128 become "proxy.test:3128".
    EXPECT_EQ(ofa.ProxyServer, "proxy.test:3128");
    EXPECT_EQ(ofa.ProxyUser, "pu");
    EXPECT_EQ(ofa.ProxyPassword, "pp");
    EXPECT_TRUE(ofa.Logging);
    EXPECT_TRUE(ofa.TreatAsDir);
    EXPECT_TRUE(ofa.CloseWhenDone);
    // The start is put together from server, port and path. The user name and password set above
    // do not appear in it.
    EXPECT_EQ(OrphanReportStart(v), "ftp://ftp.site.test:2121/htdocs/");
    EXPECT_EQ(OrphanReportBaseUrl(v), "http://site.test/");
    // Both sets of values stay filled in, so from here the Ftp flag alone decides which set the
    // report uses. The local base URL also gains a closing "/", while the FTP one above already
    // had it.
    v.results.Ftp = false;
    v.results.LocalBaseUrl = "http://local.test";
    EXPECT_EQ(OrphanReportStart(v), "/srv/www/");
    EXPECT_EQ(OrphanReportBaseUrl(v), "http://local.test/");
}

// Stands in for the user and the windows: it answers from preset fields and records what it was
// shown. The hooks capture this object's address, so it must stay in place and outlive every call
// that uses them.
struct Offer {
    std::vector<std::string> boxes, errors, opened;
    std::vector<plat::TFileDialog> dialogs;
    bool confirmAnswer = true;
    std::string chosen;   // "" cancels the save dialog
    int pumped = 0;
    TOrphanReportHooks Hooks() {
        TOrphanReportHooks h;
        h.information = [this](const std::string& t) { boxes.push_back(t); };
        h.confirm = [this](const std::string& t) {
            // Questions go into the same list as plain messages, which keeps the order in which
            // boxes appeared.
            boxes.push_back(t);
            return confirmAnswer;
        };
        h.processMessages = [this] { ++pumped; };
        h.report.saveDialog = [this](plat::TFileDialog& d) {
            // The copy is taken before the chosen name is filled in, so the tests see what the
            // dialog proposed and not what the user picked.
            dialogs.push_back(d);
            if (chosen.empty()) return false;
            d.FileName = chosen;
            return true;
        };
        h.report.error = [this](const std::string& t) { errors.push_back(t); };
        h.report.open = [this](const std::string& f) {
            opened.push_back(f);
            return true;
        };
        return h;
    }
};

// One dialog object serves all the cases and carries its FileName from each to the next, so their
// order matters.
TEST(OrphanLauncher, OffersTheReportOnlyWhenThereAreOrphans) {
    TReportSaveDialog dialog;
    plat::TStringList none;
    Offer o;
    bool written = false;
    auto write = [&](const std::string&) { written = true; };
    EXPECT_EQ(OfferOrphanReport(none, "/app/", dialog, o.Hooks(), write), "");
    EXPECT_EQ(o.boxes, (std::vector<std::string>{"The analysis found no orphan files to report on."}));
    EXPECT_TRUE(o.dialogs.empty());

    plat::TStringList three;
    // Each entry is a location, the "<||>" separator and the details. The writers here are stubs,
    // so only the number of entries counts.
    for (const char* e : {"/w/a<||>,1,x", "/w/b<||>,1,x", "/w/c<||>,1,x"}) three.Add(e);
    Offer cancel;
    cancel.confirmAnswer = false;
    EXPECT_EQ(OfferOrphanReport(three, "/app/", dialog, cancel.Hooks(), write), "");
    EXPECT_EQ(cancel.boxes.back(),
              "The analysis found 3 orphan file(s).\r\nWould you like to generate the Orphan Files Report?");
    EXPECT_TRUE(cancel.dialogs.empty());

    // A link report saved before: the dialog opens in its folder without a proposed name.
    dialog.FileName = "/out/links.htm";
    Offer save;
    // The blanks around the name test trimming: the returned and the opened path come without
    // them, while the dialog keeps the name as it was typed.
    save.chosen = " /out/orphans.htm ";
    EXPECT_EQ(OfferOrphanReport(three, "/app/", dialog, save.Hooks(), write), "/out/orphans.htm");
    ASSERT_EQ(save.dialogs.size(), 1u);
    EXPECT_EQ(save.dialogs[0].InitialDir, "/out/");
    EXPECT_EQ(save.dialogs[0].FileName, "");
    EXPECT_EQ(save.dialogs[0].DefaultExt, "htm");
    EXPECT_TRUE(save.dialogs[0].OverwritePrompt);
    EXPECT_TRUE(written);
    EXPECT_EQ(save.opened, (std::vector<std::string>{"/out/orphans.htm"}));
    EXPECT_EQ(save.pumped, 1);
    EXPECT_EQ(dialog.FileName, " /out/orphans.htm ");

    // Cancelled: the name is gone, so the next time opens in Reports.
    Offer gone;
    EXPECT_EQ(OfferOrphanReport(three, "/app/", dialog, gone.Hooks(), write), "");
    // The folder comes from " /out/orphans.htm ", left by the previous case, so the leading blank
    // must not end up in it.
    EXPECT_EQ(gone.dialogs[0].InitialDir, "/out/");
    Offer fresh;
    OfferOrphanReport(three, "/app/", dialog, fresh.Hooks(), write);
    EXPECT_EQ(fresh.dialogs[0].InitialDir, "/app/Reports/");

    // The exception from the writer must not leave OfferOrphanReport: it becomes one error message
    // with path and reason, the result is empty and no report is opened.
    Offer failing;
    failing.chosen = "/ro/r.htm";
    EXPECT_EQ(OfferOrphanReport(three, "/app/", dialog, failing.Hooks(),
                                [](const std::string&) { throw std::runtime_error("Permission denied"); }),
              "");
    EXPECT_EQ(failing.errors, (std::vector<std::string>{"Error Saving HTML Report File: /ro/r.htm\r\nPermission denied"}));
    EXPECT_TRUE(failing.opened.empty());
}

}  // namespace
