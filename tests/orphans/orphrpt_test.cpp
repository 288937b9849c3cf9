// The orphan analysis wizard without its window: defaults, the settings it stores and loads back
// (globally and as a project), the order it reads them in, the checks of Start in their order,
// the page order and button states, and the two excluded-folder lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "crawl/webdm.h"
#include "orphans/orphrpt.h"
#include "platform/credentials.h"
#include "platform/registry.h"
#include "tests/support/registry_values.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using plat::TModalResult;
using testsupport::ScriptedPrompts;

namespace {

// Tests seed this key before a wizard opens and read it back after Start, so the stored form is
// checked apart from the wizard's own loading code.
const std::string kGlobal = "\\SOFTWARE\\QNBK\\Prowlix\\";

// The members build on each other in declaration order: appFolder needs dir, and tdb needs
// appFolder. The wizards share prompts with the test, so answers queued after a wizard was opened
// still reach it.
class OrphWizard : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string appFolder = dir.path() + "/app/";
    Tdb tdb{appFolder};
    ScriptedPrompts prompts;

    // The configuration folder is moved into the test's own temp folder, where the credentials key
    // file is then looked for as well. This must happen before a wizard opens, or it would work on
    // the settings of the user who runs the tests.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        std::filesystem::create_directories(appFolder);
    }
    // FormCreate loads what is stored at that moment, so each call acts like a new start of the
    // wizard. A value that is stored later needs another call to show up.
    std::unique_ptr<TorphRpt> Open() {
        auto w = std::make_unique<TorphRpt>(appFolder, tdb, prompts);
        w->FormCreate();
        return w;
    }
    // A local analysis that passes every check.
    static void ValidLocal(TorphRpt& w) {
        w.Choice = TAnalysisChoice::Local;
        // The blanks around the folder and the missing slash after the base URL belong to the
        // valid case: Start must accept both.
        w.LFSStartFolderEdit = " /srv/www ";
        w.LFSBaseURLEdit = "http://site.test";
    }
    // The port differs from the default 21, so a stored or loaded 2121 cannot be mistaken for a
    // default. The password stays empty, which Start accepts.
    static void ValidFtp(TorphRpt& w) {
        w.Choice = TAnalysisChoice::Ftp;
        w.FTPServerEdit = "ftp.site.test";
        w.FTPPortEdit = 2121;
        w.FTPUserName = "web";
        w.FTPStartingPathEdit = "/htdocs";
        w.FTPBaseURLEdit = "https://site.test";
    }
};

TEST_F(OrphWizard, OpensWithItsDefaultsOrTheLinkCheckersJobCount) {
    auto w = Open();
    EXPECT_EQ(w->Page, opType);
    EXPECT_EQ(w->Choice, TAnalysisChoice::Local);
    EXPECT_EQ(w->threadsSpinEdit, 6);
    EXPECT_EQ(w->FTPPortEdit, 21);
    EXPECT_EQ(w->FileTypes, TFileTypeChoice::All);
    EXPECT_FALSE(w->BackEnabled);
    EXPECT_FALSE(w->StartEnabled);
    EXPECT_TRUE(w->NextDefault);
    EXPECT_EQ(w->CloseCaption, "&Close");

    // With no ofa_threads stored, the job count comes from the value "threads", and the blanks
    // around the 4 do no harm.
    testsupport::StoreValues(kGlobal, {{"threads", " 4 "}});
    EXPECT_EQ(Open()->threadsSpinEdit, 4);
    // Out of range or malformed numbers: the box's bounds, the defaults.
    testsupport::StoreValues(kGlobal, {{"ofa_threads", "5000"}, {"FTPPort", "x"}, {"ofa_RetFileTypes", "7"}, {"ofa_ScanType", "2"}});
    w = Open();
    // 5000 is cut to the upper bound 1000, and "threads", still stored as 4, no longer counts once
    // ofa_threads exists. The port "x" falls back to 21, and the codes 7 and 2 name no choice, so
    // All and Local remain.
    EXPECT_EQ(w->threadsSpinEdit, 1000);
    EXPECT_EQ(w->FTPPortEdit, 21);
    EXPECT_EQ(w->FileTypes, TFileTypeChoice::All);
    EXPECT_EQ(w->Choice, TAnalysisChoice::Local);
}

// One wizard stores its fields, then the raw values, the Results and a second wizard are compared
// with them. The three differ on purpose in places: the starting path is stored as /htdocs but
// handed on in Results as /htdocs/.
TEST_F(OrphWizard, StartStoresTheSettingsAndTheNextWizardLoadsThemBack) {
    auto w = Open();
    ValidFtp(*w);
    w->threadsSpinEdit = 12;
    w->cbFTPPassive = true;
    w->FTPPassword = " s3cret pass ";
    w->FTPDefaultPageEdit = " index.htm ";
    // The fields of the local page are filled as well, because Start stores both pages whatever
    // the type; the second wizard below must get them back.
    w->LFSStartFolderEdit = "/srv/local/";
    w->LFSBaseURLEdit = "http://local.test/";
    w->LFSDefaultPageEdit = "default.htm";
    w->FileTypes = TFileTypeChoice::Exclude;
    w->IncFileTypesMemo = {".gif", ".jpg"};
    w->ExcFileTypesMemo = {".bak", ".my file"};
    w->LocalExcFolders = {"/srv/local/cache/"};
    // The click brings the FTP list into ExcFolderMemo, so the memo is filled after it; lines
    // typed before it would not count as the FTP list.
    w->rbFTPClick();
    w->ExcFolderMemo = {"stats/", "  ", "", "old files/"};
    ASSERT_TRUE(w->Button2Click()) << prompts.LastText();
    EXPECT_TRUE(prompts.Texts().empty());

    // Values as stored: texts trimmed, the password only in its protected form, blank lines of
    // the excluded folders dropped, the FTP list under its own name.
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_threads"), "12");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_ScanType"), "1");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPPort"), "2121");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPPassive"), "1");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPDefaultPage"), "index.htm");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPStartingPath"), "/htdocs");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_RetFileTypes"), "2");
    // A list is stored as one text parted by commas, and an entry with a blank is put in quotes so
    // that it is read back as a single entry.
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_ExcFileTypes"), ".bak,\".my file\"");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_FTPExcFolders"), "stats/,\"old files/\"");
    // An FTP analysis writes its own list alone: LocalExcFolders was set above, yet nothing is
    // stored for it.
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_ExcFolders"), "<missing>");
    // The protected text is not compared with a fixed value, just checked for its form and for not
    // holding the plain password.
    const std::string stored = testsupport::ReadValue(kGlobal, "FTPPassword");
    EXPECT_TRUE(plat::IsProtectedPassword(stored)) << stored;
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    // The results the launcher reads.
    EXPECT_TRUE(w->Results.Ftp);
    EXPECT_EQ(w->Results.FtpStartPath, "/htdocs/");
    EXPECT_EQ(w->Results.FtpBaseUrl, "https://site.test/");
    // Only the outer blanks are trimmed; the one inside the password is part of it.
    EXPECT_EQ(w->Results.FtpPassword, "s3cret pass");
    EXPECT_EQ(w->Results.WebRoot, "/srv/local/");
    EXPECT_EQ(w->ExcludedFolderText(), "stats/,\"old files/\"");

    auto back = Open();
    EXPECT_EQ(back->Choice, TAnalysisChoice::Ftp);
    EXPECT_EQ(back->threadsSpinEdit, 12);
    EXPECT_EQ(back->FTPServerEdit, "ftp.site.test");
    EXPECT_EQ(back->FTPPortEdit, 2121);
    EXPECT_TRUE(back->cbFTPPassive);
    EXPECT_EQ(back->FTPUserName, "web");
    EXPECT_EQ(back->FTPPassword, "s3cret pass");
    EXPECT_EQ(back->FTPDefaultPageEdit, "index.htm");
    EXPECT_EQ(back->LFSStartFolderEdit, "/srv/local/");
    EXPECT_EQ(back->LFSBaseURLEdit, "http://local.test/");
    EXPECT_EQ(back->LFSDefaultPageEdit, "default.htm");
    EXPECT_EQ(back->FileTypes, TFileTypeChoice::Exclude);
    // The choice Exclude enables its own list alone, but both lists are loaded, so switching the
    // choice later loses nothing.
    EXPECT_FALSE(back->IncListEnabled);
    EXPECT_TRUE(back->ExcListEnabled);
    EXPECT_EQ(back->IncFileTypesMemo, (std::vector<std::string>{".gif", ".jpg"}));
    EXPECT_EQ(back->ExcFileTypesMemo, (std::vector<std::string>{".bak", ".my file"}));
    EXPECT_EQ(back->ExcFolderMemo, (std::vector<std::string>{"stats/", "old files/"}));
    EXPECT_FALSE(back->AddFolderEnabled);
    EXPECT_EQ(back->ExcFolderCaption, kExcFolderCaptionFtp);
    // Without a list of its own the FTP list starts from the local one.
    testsupport::StoreValues(kGlobal, {{"ofa_ScanType", "0"}, {"ofa_ExcFolders", "a/,b/"}});
    {
        // StoreValues leaves other values in place, so the FTP list has to be deleted through the
        // registry itself. The inner block ends the use of reg before the next wizard reads the
        // key.
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kGlobal, false));
        reg.DeleteValue("ofa_FTPExcFolders");
    }
    back = Open();
    EXPECT_EQ(back->LocalExcFolders, (std::vector<std::string>{"a/", "b/"}));
    EXPECT_EQ(back->FtpExcFolders, (std::vector<std::string>{"a/", "b/"}));
}

// The password needs the key file to be protected, and Start must fail as a whole when that is not
// possible, rather than store the other settings without it.
TEST_F(OrphWizard, AKeyThatCannotBeReadStoresNothingAndSaysWhy) {
    auto w = Open();
    ValidFtp(*w);
    w->FTPPassword = "pw";
    // A folder where the key file should be: no key can be read or made.
    std::filesystem::create_directories(dir.path() + "/QNBK/credentials.key");
    EXPECT_FALSE(w->Button2Click());
    // rfind with position 0 tests that the text starts with this line; the reason after it depends
    // on the platform and is left open.
    EXPECT_EQ(prompts.LastText().rfind("Error Saving Settings\r\n", 0), 0u) << prompts.LastText();
    // The job count and the server would have been stored along with the password, so their
    // absence shows that the failure came before any of them was kept.
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_threads"), "<missing>");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPServer"), "<missing>");
}

TEST_F(OrphWizard, ReadsAnOldScrambledPasswordToo) {
    // Start writes the protected form, but a key may still hold the scrambled one; FormCreate must
    // turn both back into the plain password.
    testsupport::StoreValues(kGlobal, {{"FTPPassword", plat::ScramblePassword("old-one")}});
    EXPECT_EQ(Open()->FTPPassword, "old-one");
}

TEST_F(OrphWizard, ReadsInItsOrderAndAnErrorLeavesTheRestAsItWas) {
    testsupport::StoreValues(kGlobal, {{"ofa_threads", "3"}, {"FTPServer", "srv"}, {"LFSDefaultPage", "home.htm"}, {"ofa_ScanType", "1"},
                    {"ofa_RetFileTypes", "1"}});
    // Built by hand rather than with Open, since OnReadValue must be in place before FormCreate
    // reads the first value.
    TorphRpt w(appFolder, tdb, prompts);
    std::vector<std::string> names;
    w.OnReadValue = [&](const std::string& n) { names.push_back(n); };
    w.FormCreate();
    // A name is reported even when no value is stored for it, as with FTPPort here. ofa_ExcFolders
    // is expected twice at the end, and ofa_FTPExcFolders is not reported at all.
    EXPECT_EQ(names, (std::vector<std::string>{"ofa_threads", "FTPServer", "FTPPort", "FTPPassive", "FTPUserName",
                                               "FTPPassword", "FTPStartingPath", "FTPBaseURL", "FTPDefaultPage",
                                               "LFSStartFolder", "LFSBaseURL", "LFSDefaultPage", "ofa_ScanType",
                                               "ofa_RetFileTypes", "ofa_IncFileTypes", "ofa_ExcFileTypes",
                                               "ofa_ExcFolders", "ofa_ExcFolders"}));

    TorphRpt broken(appFolder, tdb, prompts);
    // The error comes at the thirteenth name. The twelve before it are already in their fields,
    // while the stored "1" for the scan type and for the file types never arrives, so Local and
    // All stay. The user sees no message.
    broken.OnReadValue = [](const std::string& n) {
        if (n == "ofa_ScanType") throw std::runtime_error("unreadable");
    };
    broken.FormCreate();
    EXPECT_EQ(broken.threadsSpinEdit, 3);
    EXPECT_EQ(broken.FTPServerEdit, "srv");
    EXPECT_EQ(broken.LFSDefaultPageEdit, "home.htm");
    EXPECT_EQ(broken.Choice, TAnalysisChoice::Local);
    EXPECT_EQ(broken.FileTypes, TFileTypeChoice::All);
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST_F(OrphWizard, StartChecksInOrderAndStoresNothingOnAFailedCheck) {
    // set changes a wizard that has just loaded its defaults, and message is the exact text of the
    // one box that Start may show.
    struct Case {
        const char* what;
        std::function<void(TorphRpt&)> set;
        std::string message;   // "" passes
    };
    // Most failing rows break one field of a valid wizard. "web root before base url" leaves both
    // fields empty and so fixes which check comes first. The base URL gets its closing slash
    // before it is checked, so ftp:site is reported as ftp:site/, and HTTPS in capitals passes.
    const std::vector<Case> cases = {
        {"local ok", [](TorphRpt& w) { ValidLocal(w); }, ""},
        {"no web root", [](TorphRpt& w) { ValidLocal(w); w.LFSStartFolderEdit = "   "; },
         "Please enter or select a Web Root Folder."},
        {"no base url", [](TorphRpt& w) { ValidLocal(w); w.LFSBaseURLEdit = ""; },
         "Please enter the Base URL that points to the Web Root Folder."},
        {"ftp base url on a local analysis", [](TorphRpt& w) { ValidLocal(w); w.LFSBaseURLEdit = "ftp://site.test"; },
         "The Base URL: ftp://site.test/ must start with either http: or https:"},
        {"capital HTTPS", [](TorphRpt& w) { ValidLocal(w); w.LFSBaseURLEdit = "HTTPS://site.test/"; }, ""},
        {"web root before base url", [](TorphRpt& w) { w.Choice = TAnalysisChoice::Local; },
         "Please enter or select a Web Root Folder."},
        {"ftp ok", [](TorphRpt& w) { ValidFtp(w); }, ""},
        {"no server", [](TorphRpt& w) { ValidFtp(w); w.FTPServerEdit = " "; }, "Please enter the FTP Server Address."},
        {"server with a slash", [](TorphRpt& w) { ValidFtp(w); w.FTPServerEdit = "ftp.site.test/x"; },
         "The FTP Server Address cannot contain a slash (\"/\")."},
        {"no port", [](TorphRpt& w) { ValidFtp(w); w.FTPPortEdit = 0; }, "Please enter the FTP Port."},
        {"no user", [](TorphRpt& w) { ValidFtp(w); w.FTPUserName = ""; }, "Please enter your FTP User Name."},
        {"path of blanks", [](TorphRpt& w) { ValidFtp(w); w.FTPStartingPathEdit = "   "; },
         "Please enter the Starting Path on the FTP Server."},
        {"path /", [](TorphRpt& w) { ValidFtp(w); w.FTPStartingPathEdit = "/"; }, ""},
        {"no ftp base url", [](TorphRpt& w) { ValidFtp(w); w.FTPBaseURLEdit = ""; },
         "Please enter the Base URL that points to the Starting Path on the FTP Server."},
        {"ftp: base url", [](TorphRpt& w) { ValidFtp(w); w.FTPBaseURLEdit = "ftp:site"; },
         "The Base URL: ftp:site/ must start with either http: or https:"},
        {"empty password passes", [](TorphRpt& w) { ValidFtp(w); w.FTPPassword = ""; }, ""},
        {"include without types",
         [](TorphRpt& w) { ValidLocal(w); w.FileTypes = TFileTypeChoice::Include; w.IncFileTypesMemo = {" ", ""}; },
         "Please enter the file extensions you wish to include."},
        {"exclude without types", [](TorphRpt& w) { ValidLocal(w); w.FileTypes = TFileTypeChoice::Exclude; },
         "Please enter the file extensions you wish to exclude."},
        {"exclude with types",
         [](TorphRpt& w) { ValidLocal(w); w.FileTypes = TFileTypeChoice::Exclude; w.ExcFileTypesMemo = {".bak"}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            plat::TRegistry reg;
            // A row that passes stores its settings; without this delete the next wizard would
            // load them, and the check for a missing job count could not hold.
            reg.DeleteKey(kGlobal);
        }
        // Each row has its own prompts, so LastText is empty unless this very row showed a box.
        ScriptedPrompts answers;
        TorphRpt w(appFolder, tdb, answers);
        w.FormCreate();
        c.set(w);
        const bool ok = w.Button2Click();
        EXPECT_EQ(ok, c.message.empty());
        EXPECT_EQ(answers.LastText(), c.message);
        if (!c.message.empty()) {
            // Exactly one box: Start ends at the first failed check instead of listing the others.
            ASSERT_EQ(answers.shown().size(), 1u);
            EXPECT_EQ(answers.shown()[0].type, plat::TMsgDlgType::mtError);
        }
        // The job count stands for the whole save: its default 6 is there after a pass, and
        // nothing after a failure.
        EXPECT_EQ(testsupport::ReadValue(kGlobal, "ofa_threads"), ok ? "6" : "<missing>");
    }
}

TEST_F(OrphWizard, PagesFollowTheTypeAndTheButtonsTheirPage) {
    auto w = Open();
    w->Button3Click();
    EXPECT_EQ(w->Page, opLocal);
    EXPECT_TRUE(w->BackEnabled);
    w->Button3Click();
    EXPECT_EQ(w->Page, opExcluded);
    w->Button3Click();
    EXPECT_EQ(w->Page, opFileTypes);
    EXPECT_FALSE(w->NextEnabled);
    EXPECT_FALSE(w->NextDefault);
    EXPECT_TRUE(w->StartEnabled);
    EXPECT_TRUE(w->StartDefault);
    EXPECT_EQ(w->CloseCaption, "&Cancel");
    // Next on the last page has no effect, even when its handler is called directly.
    w->Button3Click();
    EXPECT_EQ(w->Page, opFileTypes);
    w->Button4Click();
    EXPECT_EQ(w->Page, opExcluded);
    EXPECT_TRUE(w->NextEnabled && w->NextDefault);
    EXPECT_FALSE(w->StartEnabled || w->StartDefault);
    w->Button4Click();
    // Two more steps back lead over the local page to the first one, the way the pages were
    // entered.
    w->Button4Click();
    EXPECT_EQ(w->Page, opType);
    EXPECT_FALSE(w->BackEnabled);
    EXPECT_EQ(w->HelpContext(), 13982);

    w->Choice = TAnalysisChoice::Ftp;
    // Setting Choice does not run the handler as a click in the window would, so the tests call it
    // after each change of type.
    w->rbFTPClick();
    w->Button3Click();
    EXPECT_EQ(w->Page, opFtp);
    EXPECT_EQ(w->HelpContext(), 13985);
    w->Button3Click();
    EXPECT_EQ(w->Page, opExcluded);
    EXPECT_FALSE(w->AddFolderEnabled);
    // Back from the excluded folders must return to the page of the chosen type, here the FTP page
    // and not the local one.
    w->Button4Click();
    EXPECT_EQ(w->Page, opFtp);
}

// Both types share one memo, and rbFTPClick exchanges its lines for the list of the new type. The
// lines are kept on the way back through the pages, so the test leaves the page with Back before
// it changes the type.
TEST_F(OrphWizard, EachTypeKeepsItsExcludedFoldersAsLeftWithBack) {
    auto w = Open();
    w->Button3Click();
    w->Button3Click();
    ASSERT_EQ(w->Page, opExcluded);
    EXPECT_EQ(w->ExcFolderCaption, kExcFolderCaptionLocal);
    w->ExcFolderMemo = {"/srv/www/cache/"};
    w->Button4Click();
    w->Button4Click();
    w->Choice = TAnalysisChoice::Ftp;
    w->rbFTPClick();
    // The FTP list starts out empty here: nothing is stored, and the local folder just typed must
    // not leak into it.
    EXPECT_TRUE(w->ExcFolderMemo.empty());
    w->Button3Click();
    w->Button3Click();
    w->ExcFolderMemo = {"stats/"};
    w->Button4Click();
    w->Button4Click();
    w->Choice = TAnalysisChoice::Local;
    w->rbFTPClick();
    EXPECT_EQ(w->ExcFolderMemo, (std::vector<std::string>{"/srv/www/cache/"}));
    EXPECT_TRUE(w->AddFolderEnabled);
    w->Choice = TAnalysisChoice::Ftp;
    w->rbFTPClick();
    EXPECT_EQ(w->ExcFolderMemo, (std::vector<std::string>{"stats/"}));
}

TEST_F(OrphWizard, FocusLeaveChecks) {
    auto w = Open();
    w->FTPServerEdit = "ftp.site.test";
    EXPECT_TRUE(w->FTPServerEditExit());
    w->FTPServerEdit = "ftp.site.test/dir";
    EXPECT_FALSE(w->FTPServerEditExit());
    EXPECT_EQ(prompts.LastText(), "The FTP Server Address cannot contain a slash (\"/\").");

    struct Case {
        bool ftp;
        std::vector<std::string> lines;
        std::string message;
    };
    // A local folder may start with a slash, as it can be a full path, but an FTP folder may not;
    // a backslash is refused for both. Lines are tested in order and the first bad one picks the
    // message, so "/abs/" before "\b" gives the slash text. " /x" passes because its first
    // character is a blank.
    const std::vector<Case> cases = {
        {false, {"reports/", "/srv/www/old/", " /x"}, ""},
        {false, {"ok/", "\\bad", "/also"}, "Excluded folders cannot start with a backslash (\"\\\")."},
        {true, {"reports/", " /x"}, ""},
        {true, {"a/", "/abs/", "\\b"}, "Excluded folders cannot start with a slash (\"/\")."},
        {true, {"\\b", "/abs/"}, "Excluded folders cannot start with a backslash (\"\\\")."},
    };
    for (const Case& c : cases) {
        ScriptedPrompts answers;
        TorphRpt x(appFolder, tdb, answers);
        x.Choice = c.ftp ? TAnalysisChoice::Ftp : TAnalysisChoice::Local;
        x.ExcFolderMemo = c.lines;
        // The second line labels a failure, so each row needs at least two lines.
        EXPECT_EQ(x.ExcFolderMemoExit(), c.message.empty()) << c.lines[1];
        EXPECT_EQ(answers.LastText(), c.message);
    }
}

TEST_F(OrphWizard, SaveAsProjectThenLoadItBack) {
    // The name is stored as "Existing" and later entered as "EXISTING": the search for an existing
    // project ignores letter case.
    testsupport::StoreValues(kOFAProjectsKey + std::string("Existing"), {{"ofa_ScanType", "0"}});
    auto w = Open();
    ValidFtp(*w);
    w->FTPPassword = "pw";
    // Cancel ends the save; blank, invalid and existing names ask again.
    prompts.AnswerInput(std::nullopt);
    w->Button5Click();
    EXPECT_TRUE(prompts.Texts().empty());
    // Answers are used up in the order they are queued, so each name must be followed by the reply
    // to the box it causes. Yes to the first two boxes and No to overwriting all lead back to the
    // name box; " Site B " is accepted without a question.
    prompts.AnswerInput("  ");
    prompts.AnswerMessage(TModalResult::mrYes);
    prompts.AnswerInput("bad/name");
    prompts.AnswerMessage(TModalResult::mrYes);
    prompts.AnswerInput("EXISTING");
    prompts.AnswerMessage(TModalResult::mrNo);
    prompts.AnswerInput(" Site B ");
    w->Button5Click();
    // An answer left over would mean that an expected box never came, and the texts below would
    // then be off by one.
    ASSERT_EQ(prompts.Unused(), 0u);
    const std::vector<std::string> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "You have not entered a name for this Project.\nDo you wish to continue with save?");
    EXPECT_EQ(texts[1].rfind("The project name you have selected is invalid. ", 0), 0u);
    EXPECT_EQ(texts[2], "The Project: EXISTING already exists.\nDo you wish to overwrite?");
    EXPECT_EQ(texts[3], "Orphan File Analysis Project Saved!");
    EXPECT_EQ(prompts.shown().back().type, plat::TMsgDlgType::mtConfirmation);
    // The name is trimmed before it becomes the project's name, its folder and its key.
    EXPECT_EQ(w->ProjectName, "Site B");
    EXPECT_TRUE(std::filesystem::is_directory(appFolder + "OFAProjects/Site B/"));
    const std::string project = OFAProjectKey("Site B");
    EXPECT_EQ(testsupport::ReadValue(project, "FTPServer"), "ftp.site.test");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPServer"), "<missing>");
    // Start after Save... writes to the project again.
    w->FTPUserName = "other";
    ASSERT_TRUE(w->Button2Click());
    EXPECT_EQ(testsupport::ReadValue(project, "FTPUserName"), "other");
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPUserName"), "<missing>");

    // A new wizard loads the project through the picker and then writes to the global key.
    auto next = Open();
    EXPECT_EQ(next->Choice, TAnalysisChoice::Local);
    next->Choice = TAnalysisChoice::OpenSaved;
    next->rbFTPClick();
    std::string asked;
    // This stands in for the project window: true with a name loads that project, false leaves the
    // wizard where it is.
    next->PickProject = [&](std::string& name) {
        asked = "yes";
        name = "Site B";
        return true;
    };
    next->Button3Click();
    EXPECT_EQ(asked, "yes");
    // The loaded project replaces the choice OpenSaved with its own type, so Next goes straight on
    // to the FTP page.
    EXPECT_EQ(next->Choice, TAnalysisChoice::Ftp);
    EXPECT_EQ(next->Page, opFtp);
    EXPECT_EQ(next->FTPUserName, "other");
    EXPECT_EQ(next->FTPPassword, "pw");
    // An empty name is what sends the next Start to the global key and leaves the loaded project
    // as it is.
    EXPECT_TRUE(next->ProjectName.empty());
    ASSERT_TRUE(next->Button2Click());
    EXPECT_EQ(testsupport::ReadValue(kGlobal, "FTPUserName"), "other");

    // A picker closed without a project stays on page 1.
    auto none = Open();
    none->Choice = TAnalysisChoice::OpenSaved;
    none->PickProject = [](std::string&) { return false; };
    none->Button3Click();
    EXPECT_EQ(none->Page, opType);
}

TEST_F(OrphWizard, ClosingOtherThanByStartAsks) {
    auto w = Open();
    // True stands for closing by Start and asks nothing, so no answer is queued for it.
    EXPECT_TRUE(w->FormCloseQuery(true));
    prompts.AnswerMessage(TModalResult::mrNo);
    EXPECT_FALSE(w->FormCloseQuery(false));
    prompts.AnswerMessage(TModalResult::mrYes);
    EXPECT_TRUE(w->FormCloseQuery(false));
    EXPECT_EQ(prompts.LastText(), "Are you sure that you wish to stop the wizard?  ");
}

}  // namespace
