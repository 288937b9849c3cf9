// The main window's orphan file analysis from end to end under Qt's offscreen platform, with the
// event pump running: the wizard filled in and started, the analysis of a fixture site run in
// its window, the question answered, the report saved and opened, and the report holding
// exactly the fixture's orphan files.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ui/mainf.h"
#include "orphans/ui/orphRptf.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/ui/guipump.h"
#include "tests/app/ui/qtapp.h"
#include "app/ui/selprojectsf.h"
#include "tests/app/ui/whenmodal.h"
#include "tests/support/ftpserver.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

using namespace prowl;

namespace {

class OrphanRoad : public ::testing::Test {
protected:
    testsupport::TempDir app, config, site;
    testsupport::ScriptedPrompts prompts;
    std::vector<std::string> opened, errors;
    std::vector<plat::TFileDialog> dialogs;
    std::string report = site.file("out/orphans.htm");

    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        plat::InstallGuiPump(0);
        app.write("Lists/webext.lls", ".htm\r\n");
        site.write("out/.keep", "");
        site.write("www/index.htm", "<a href='a.htm'>a</a> <img src='img/used.gif'>");
        site.write("www/a.htm", "<a href='http://site.test/sub/page.htm'>p</a>");
        site.write("www/sub/page.htm", "<p>no links</p>");
        site.write("www/img/used.gif", "g");
        site.write("www/lost.gif", "lost");
        site.write("www/old & <new>.htm", "<p>nothing links here</p>");
        site.write("www/docs/readme.txt", "r");
    }
    void TearDown() override { plat::RemoveGuiPump(); }

    std::unique_ptr<Tmain> Create() {
        TmainOptions o;
        o.appFolder = app.path() + "/";
        o.programPath = app.path() + "/prowlscan";
        o.prompts = &prompts;
        o.hooks.message = [this](MsgKind, const std::string& t) { errors.push_back(t); };
        o.hooks.openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        o.hooks.saveFile = [this](plat::TFileDialog& d) {
            dialogs.push_back(d);
            d.FileName = report;
            return true;
        };
        return std::make_unique<Tmain>(o);
    }
    // Fills in the wizard once it is shown and presses Start (or Close with start false).
    void WhenTheWizardShows(bool start) {
        QTimer::singleShot(0, [this, start] {
            auto* wiz = qobject_cast<TorphRptDlg*>(QApplication::activeModalWidget());
            if (!wiz) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<TorphRptDlg*>(w); d && d->isVisible()) wiz = d;
            }
            if (!wiz) {
                ADD_FAILURE() << "no wizard";
                return;
            }
            if (!start) {
                wiz->CloseButton->click();
                return;
            }
            wiz->Button3->click();
            wiz->LFSStartFolderEdit->setText(QString::fromStdString(site.path() + "/www"));
            wiz->LFSBaseURLEdit->setText("http://site.test");
            wiz->LFSDefaultPageEdit->setText("index.htm");
            wiz->Button3->click();
            wiz->Button3->click();
            wiz->Button2->click();
        });
    }
};

TEST_F(OrphanRoad, WizardAnalysisAndReportGiveTheSitesOrphans) {
    auto w = Create();
    w->show();
    w->ResultList().AddItem(ResultItem{});
    w->File1Click();
    ASSERT_TRUE(w->OrphanFileAnalysis1->isEnabled());
    // A guard: whatever stays open is closed, so the test ends.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "still open: " << m->objectName().toStdString();
            m->close();
        }
    });
    guard.start(30000);
    prompts.AnswerMessage(plat::TModalResult::mrOk);
    WhenTheWizardShows(true);
    w->OrphanFileAnalysis1->trigger();

    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(w->ResultList().Count(), 0);
    ASSERT_EQ(prompts.Unused(), 0u);
    EXPECT_EQ(prompts.LastText(),
              "The analysis found 3 orphan file(s).\r\nWould you like to generate the Orphan Files Report?");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].InitialDir, app.path() + "/Reports/");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("orphans.htm"), std::string::npos);
    const std::string page = plat::ReadFileBytes(report);
    EXPECT_NE(page.find("<title>Orphan File Report for site.test/</title>"), std::string::npos);
    EXPECT_NE(page.find("<br><b>URL Count:</b> 3"), std::string::npos);
    for (const char* orphan : {"http://site.test/lost.gif", "http://site.test/old &amp; &lt;new&gt;.htm",
                               "http://site.test/docs/readme.txt"})
        EXPECT_NE(page.find(std::string(">") + orphan + "</a>"), std::string::npos) << orphan;
    for (const char* linked : {"used.gif", "a.htm", "page.htm", "index.htm"})
        EXPECT_EQ(page.find(linked), std::string::npos) << linked;
    // The wizard stored its values for the next time.
    {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(kProwlixKey));
        EXPECT_EQ(reg.ReadString("LFSBaseURL"), "http://site.test");
    }
}

// The same site on an FTP server: the entries are FTP addresses below the analysis's root, and
// the report shows them under the base URL; the password reaches no log and no report.
TEST_F(OrphanRoad, AnFtpSiteGivesItsOrphansUnderTheBaseUrl) {
    testsupport::TestFtpServer ftp(site.path() + "/www", "web", "s3cret-pw");
    auto w = Create();
    w->show();
    // Logging on: the analysis writes its log, which must not hold the password either.
    w->EnableLogging1->trigger();
    ASSERT_TRUE(w->loggingFlag);
    prompts.AnswerMessage(plat::TModalResult::mrOk);
    QTimer::singleShot(0, [&] {
        auto* wiz = qobject_cast<TorphRptDlg*>(QApplication::activeModalWidget());
        if (!wiz) {
            ADD_FAILURE() << "no wizard";
            return;
        }
        wiz->rbFTP->click();
        wiz->Button3->click();
        wiz->FTPServerEdit->setText("127.0.0.1");
        wiz->FTPPortEdit->setValue(ftp.Port());
        wiz->cbFTPPassive->setChecked(true);
        wiz->FTPUserName->setText("web");
        wiz->FTPPassword->setText("s3cret-pw");
        // Written with a backslash: the report's start must be the analysis's own root.
        wiz->FTPStartingPathEdit->setText("\\");
        wiz->FTPBaseURLEdit->setText("http://site.test/");
        wiz->FTPDefaultPageEdit->setText("index.htm");
        wiz->Button3->click();
        wiz->Button3->click();
        wiz->Button2->click();
    });
    w->OrphanFileAnalysis1->trigger();
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(prompts.Unused(), 0u) << ftp.Log();
    const std::string page = plat::ReadFileBytes(report);
    EXPECT_NE(page.find("<br><b>URL Count:</b> 3"), std::string::npos);
    for (const char* orphan : {"http://site.test/lost.gif", "http://site.test/old &amp; &lt;new&gt;.htm",
                               "http://site.test/docs/readme.txt"})
        EXPECT_NE(page.find(std::string(">") + orphan + "</a>"), std::string::npos) << orphan;
    EXPECT_EQ(page.find("ftp://"), std::string::npos);
    for (const std::string& file : {report, app.file("ofa_scan.log"), config.file("QNBK/registry")})
        EXPECT_EQ(plat::ReadFileBytes(file).find("s3cret-pw"), std::string::npos) << file;
    EXPECT_FALSE(plat::ReadFileBytes(app.file("ofa_scan.log")).empty());
}

// Save... keeps the wizard's values as a named project; the next wizard loads it back through the
// project picker and runs the analysis with it.
TEST_F(OrphanRoad, SaveAsProjectThenLoadItBackThroughThePicker) {
    auto w = Create();
    w->show();
    prompts.AnswerInput("Site One");
    prompts.AnswerMessage(plat::TModalResult::mrOk);    // "Orphan File Analysis Project Saved!"
    prompts.AnswerMessage(plat::TModalResult::mrYes);   // closing the first wizard without Start
    testsupport::WhenModal<TorphRptDlg>([this](TorphRptDlg& wiz) {
        wiz.Button3->click();
        wiz.LFSStartFolderEdit->setText(QString::fromStdString(site.path() + "/www"));
        wiz.LFSBaseURLEdit->setText("http://site.test");
        wiz.LFSDefaultPageEdit->setText("index.htm");
        wiz.Button3->click();
        wiz.Button3->click();
        wiz.Button5->click();
        wiz.CloseButton->click();
    });
    w->OrphanFileAnalysis1->trigger();
    ASSERT_EQ(prompts.Unused(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(app.file("OFAProjects/Site One")));
    {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kOFAProjectsKey) + "Site One"));
        EXPECT_EQ(reg.ReadString("LFSBaseURL"), "http://site.test");
        ASSERT_TRUE(reg.OpenKeyReadOnly(kProwlixKey));
        EXPECT_FALSE(reg.ValueExists("LFSBaseURL"));
    }

    // A new wizard: the saved-project choice opens the picker on the orphan-analysis projects.
    prompts.AnswerMessage(plat::TModalResult::mrOk);
    std::string picked;
    testsupport::WhenModal<TorphRptDlg>([&](TorphRptDlg& wiz) {
        EXPECT_TRUE(wiz.rbOpenSaved->isEnabled());
        EXPECT_TRUE(wiz.LFSBaseURLEdit->text().isEmpty());
        wiz.rbOpenSaved->click();
        testsupport::WhenModal<Tselprojects>([&](Tselprojects& picker) {
            ASSERT_EQ(picker.RzListView1->topLevelItemCount(), 1);
            QTreeWidgetItem* row = picker.RzListView1->topLevelItem(0);
            picked = row->text(0).toStdString() + " | " + row->text(1).toStdString();
            picker.RzListView1->setCurrentItem(row);
            picker.Button3->click();
        });
        wiz.Button3->click();
        EXPECT_EQ(wiz.PageControl1->currentIndex(), opLocal);
        EXPECT_EQ(wiz.LFSBaseURLEdit->text().toStdString(), "http://site.test");
        wiz.Button3->click();
        wiz.Button3->click();
        wiz.Button2->click();
    });
    w->OrphanFileAnalysis1->trigger();
    // The picker shows the web root folder as it was entered.
    EXPECT_EQ(picked, "Site One | " + site.path() + "/www");
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(prompts.Unused(), 0u);
    EXPECT_NE(plat::ReadFileBytes(report).find(">http://site.test/lost.gif</a>"), std::string::npos);
    // Start after loading a project writes the global key.
    plat::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProwlixKey));
    EXPECT_EQ(reg.ReadString("LFSBaseURL"), "http://site.test");
}

TEST_F(OrphanRoad, AWizardClosedWithoutStartRunsNothing) {
    auto w = Create();
    w->show();
    w->ResultList().AddItem(ResultItem{});
    prompts.AnswerMessage(plat::TModalResult::mrYes);
    WhenTheWizardShows(false);
    w->OrphanFileAnalysis1->trigger();
    EXPECT_EQ(prompts.LastText(), "Are you sure that you wish to stop the wizard?  ");
    EXPECT_EQ(w->ResultList().Count(), 1);
    EXPECT_TRUE(dialogs.empty());
}

}  // namespace
