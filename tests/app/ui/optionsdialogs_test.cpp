// The options dialog and the list editor as windows (offscreen), and the main window's commands
// that open them.
#include "app/headlessscan.h"
#include "app/resultlist.h"
#include "app/scansettings.h"
#include "app/ui/ProjOptions.h"
#include "app/ui/mainf.h"
#include "app/ui/treelistedit.h"
#include "crawl/webdm.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "tests/app/ui/qtapp.h"
#include "tests/app/ui/whenmodal.h"
#include "tests/support/httpserver.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

using namespace prowl;
using plat::TModalResult;
using testsupport::ScriptedPrompts;
using testsupport::WhenModal;

namespace {

const std::string kGlobal = "\\SOFTWARE\\QNBK\\Prowlix\\";

class DialogsTest : public ::testing::Test {
protected:
    testsupport::TempDir app, config;
    std::string appFolder = app.path() + "/";
    ScriptedPrompts prompts;
    std::unique_ptr<Tdb> tdb;

    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        std::filesystem::create_directories(appFolder + "Lists");
        tdb = std::make_unique<Tdb>(appFolder);
    }
    void Store(const std::vector<std::pair<std::string, std::string>>& values) {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kGlobal, true));
        for (const auto& [name, value] : values) reg.WriteString(name, value);
        reg.CloseKey();
    }
    std::string Read(const std::string& name, const std::string& key = kGlobal) {
        plat::TRegistry reg;
        if (!reg.OpenKeyReadOnly(key)) return "<no key>";
        return reg.ValueExists(name) ? reg.ReadString(name) : "<missing>";
    }
    std::string RegistryBytes() {
        const std::string f = config.file("QNBK/registry");
        return std::filesystem::exists(f) ? config.read("QNBK/registry") : std::string("<none>");
    }
    // Opens the list of a node as a double-click on it does.
    static void DoubleClick(TListEditFrm& ed, int node) {
        QTreeWidgetItem* root = ed.TreeView1->topLevelItem(0);
        ed.TreeView1->setCurrentItem(node < 0 ? root : root->child(node));
        ed.TreeView1DblClick();
    }
};

TEST_F(DialogsTest, OptionsShowsItsPagesAndStoredValuesAndOkWritesTheControls) {
    app.write("Lists/useragents.lls", "Probe=ProbeAgent/1.0\r\n");
    Store({{"TimeOut", "4000"}, {"SecurityFlagsOpt", "5"}, {"UserAgent", "probe"}, {"ExclusionOption", "1"},
           {"PasswordWeb", tdb->EncodePassword("p\xE9 ")}, {"UserWeb", "caf\xE9"}});
    TProjOptionsf d(appFolder, *tdb, prompts);
    EXPECT_EQ(d.windowTitle(), "Options");
    ASSERT_EQ(d.PagCtrlOptions->count(), 6);
    const char* pages[] = {"Crawler", "Exclusions", "Connection", "Security", "Output", "Filter"};
    std::vector<int> helps;
    d.OnHelp = [&](int c) { helps.push_back(c); };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d.PagCtrlOptions->tabText(i), pages[i]);
        d.PagCtrlOptions->setCurrentIndex(i);
        d.btnHelp->click();
    }
    EXPECT_EQ(helps, (std::vector<int>{200, 201, 202, 204, 203, 205}));
    EXPECT_EQ(d.timeoutSpinEdit->value(), 1000);
    EXPECT_EQ(d.timeoutSpinEdit->maximum(), 1000);
    EXPECT_EQ(d.RzSpinEdit1->maximum(), 50);
    EXPECT_EQ(d.ProxyPortSpinEdit->maximum(), 65500);
    EXPECT_TRUE(d.retrySpinEdit->isHidden());
    EXPECT_TRUE(d.cbSecFlag[0]->isChecked());
    EXPECT_FALSE(d.cbSecFlag[1]->isChecked());
    EXPECT_TRUE(d.cbSecFlag[2]->isChecked());
    EXPECT_EQ(d.UserAgent->currentText(), "Probe");
    EXPECT_EQ(d.UserWeb->text(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(d.PasswordWeb->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.EditPass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.rgGroupResultsOpt.Buttons->checkedId(), 0);

    // The exclusion list is usable for its own option only.
    EXPECT_FALSE(d.MemoExclusions->isEnabled());
    EXPECT_FALSE(d.btnSDefaults->isEnabled());
    d.RadioGroup2.Buttons->button(2)->click();
    EXPECT_TRUE(d.MemoExclusions->isEnabled());
    EXPECT_TRUE(d.btnSDefaults->isEnabled());
    EXPECT_TRUE(d.GroupExclusions->isEnabled());

    d.timeoutSpinEdit->setValue(45);
    d.cbSecFlag[0]->setChecked(false);
    d.cbSecFlag[5]->setChecked(true);
    d.RadioGroup1.Buttons->button(1)->click();
    d.cbShow[3]->setChecked(false);
    d.ProxyPortSpinEdit->setValue(3128);
    d.EditAddress->setText("  127.0.0.1 ");
    d.btnOK->click();
    EXPECT_EQ(prompts.LastText(), "Options Saved Successfully!");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Read("timeout"), "45");
    EXPECT_EQ(Read("SecurityFlagsOpt"), "36");
    EXPECT_EQ(Read("CrawlerSetting"), "1");
    EXPECT_EQ(Read("ExclusionOption"), "2");
    EXPECT_EQ(Read("AdvRptShowPDFFiles"), "0");
    EXPECT_EQ(Read("ProxyIP"), "127.0.0.1");
    EXPECT_EQ(Read("ProxyPort"), "3128");
    EXPECT_EQ(Read("UserAgent"), "Probe");
    // Texts the user left alone keep their bytes, whatever the window showed.
    EXPECT_EQ(Read("UserWeb"), "caf\xE9");
    EXPECT_EQ(tdb->DecodePassword(Read("PasswordWeb")), "p\xE9 ");
}

TEST_F(DialogsTest, CancelWritesNothingAndAProjectsDialogEditsItsKey) {
    Store({{"TimeOut", "30"}});
    const std::string before = RegistryBytes();
    {
        TProjOptionsf d(appFolder, *tdb, prompts);
        d.SetProject("");
        d.timeoutSpinEdit->setValue(99);
        d.btnCancel->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(RegistryBytes(), before);
    EXPECT_TRUE(prompts.shown().empty());

    TProjOptionsf d(appFolder, *tdb, prompts);
    d.SetProject(" Site ");
    EXPECT_EQ(d.windowTitle(), "Project Options - Site");
    EXPECT_EQ(d.timeoutSpinEdit->value(), 60);
    d.timeoutSpinEdit->setValue(12);
    d.btnOK->click();
    EXPECT_EQ(Read("timeout", kGlobal + "Projects\\Site"), "12");
    EXPECT_EQ(Read("TimeOut"), "30");
}

TEST_F(DialogsTest, TheTemplatePickerFillsTheTemplateField) {
    TProjOptionsf d(appFolder, *tdb, prompts);
    prompts.AnswerFile(app.write("Templates/mine.htm", "<html></html>"));
    d.deteditButtonClick();
    EXPECT_EQ(prompts.shown().back().dialog.InitialDir, appFolder + "Templates/");
    EXPECT_EQ(d.detedit->text().toStdString(), app.file("Templates/mine.htm"));
    d.cbUseTemplates->setChecked(true);
    d.btnOK->click();
    EXPECT_EQ(Read("RptTemplate"), app.file("Templates/mine.htm"));
    EXPECT_EQ(Read("UseTemplates"), "1");
}

TEST_F(DialogsTest, ListEditorKeepsEveryByteThroughItsEditorControl) {
    std::string every;
    for (int b = 1; b <= 255; ++b) every += static_cast<char>(b);
    const std::string file = every + "\r\n" + "nbsp\xA0 end\r\n";
    app.write("Lists/exclude.lls", file);
    TListEditFrm ed(appFolder, prompts);
    ed.show();
    EXPECT_EQ(ed.windowTitle(), "List Editor");
    QTreeWidgetItem* root = ed.TreeView1->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Lists");
    ASSERT_EQ(root->childCount(), 6);
    EXPECT_EQ(root->child(3)->text(0), "File Extensions Not Crawled");
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(ed.TreeView1->currentItem(), root);

    DoubleClick(ed, -1);
    EXPECT_EQ(ed.windowTitle(), "List Editor");
    EXPECT_EQ(ed.Rules().CurrentFile(), "");

    DoubleClick(ed, 3);
    EXPECT_EQ(ed.windowTitle(), "List Editor - File Extensions Not Crawled");
    EXPECT_FALSE(ed.Modified());
    ed.RzToolbarButton1->trigger();
    EXPECT_EQ(app.read("Lists/exclude.lls"), file);

    // An edit through the control; with word wrap on a long line stays one line.
    ed.WordWrap1->trigger();
    EXPECT_EQ(ed.terms1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    ed.Edit1Click();
    EXPECT_TRUE(ed.WordWrap1->isChecked());
    QTextCursor c = ed.terms1->textCursor();
    c.movePosition(QTextCursor::End);
    ed.terms1->setTextCursor(c);
    const std::string longLine(600, 'x');
    ed.terms1->insertPlainText(QString::fromLatin1(".new " + longLine));
    EXPECT_TRUE(ed.Modified());
    ed.RzToolbarButton1->trigger();
    EXPECT_FALSE(ed.Modified());
    EXPECT_EQ(app.read("Lists/exclude.lls"), file + ".new " + longLine);
    EXPECT_EQ(ed.terms1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(DialogsTest, ListEditorCommandsFollowSelectionClipboardAndTree) {
    TListEditFrm ed(appFolder, prompts);
    ed.show();
    ed.File1Click();
    EXPECT_FALSE(ed.OpenSelected1->isEnabled());
    DoubleClick(ed, 0);
    ed.File1Click();
    EXPECT_TRUE(ed.OpenSelected1->isEnabled());

    ed.terms1->setPlainText("http://127.0.0.1/");
    QApplication::clipboard()->clear();
    ed.terms1SelectionChange();
    for (QAction* a : {ed.Cut1, ed.Copy1, ed.ctButton, ed.cpButton, ed.PopupCut, ed.Paste1, ed.ptButton})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    ed.SelectAll1->trigger();
    for (QAction* a : {ed.Cut1, ed.Copy1, ed.ctButton, ed.cpButton, ed.PopupCopy})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    ed.Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "http://127.0.0.1/");
    for (QAction* a : {ed.Paste1, ed.ptButton, ed.PopupPaste}) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    ed.ptButton->trigger();
    ed.ptButton->trigger();
    EXPECT_EQ(ed.terms1->toPlainText(), "http://127.0.0.1/http://127.0.0.1/");
    ed.PopupMenu1Popup();
    EXPECT_FALSE(ed.PopupWordWrap->isChecked());
}

TEST_F(DialogsTest, ClosingTheListEditorAsksAboutAnUnsavedList) {
    TListEditFrm ed(appFolder, prompts);
    ed.show();
    DoubleClick(ed, 1);
    ed.terms1->insertPlainText("IE=Mozilla/4.0");
    prompts.AnswerMessage(TModalResult::mrCancel);
    ed.RzToolbarButton2->trigger();
    EXPECT_TRUE(ed.isVisible());
    EXPECT_EQ(prompts.LastText(),
              "The file you are editing has changed.\nDo you wish to save the changes before closing?");
    prompts.AnswerMessage(TModalResult::mrYes);
    ed.RzToolbarButton2->trigger();
    EXPECT_FALSE(ed.isVisible());
    EXPECT_EQ(app.read("Lists/useragents.lls"), "IE=Mozilla/4.0");
    EXPECT_EQ(prompts.Unused(), 0u);
}

// The whole road: the main window's commands open both dialogs, the changed values reach the
// window's settings, its start-URL box and the next scan.
TEST_F(DialogsTest, MainWindowCommandsOpenBothDialogsAndTheNextScanUsesTheirValues) {
    testsupport::TestHttpServer srv;
    testsupport::ScriptedResponse home;
    home.body = "<title>Home</title>";
    srv.Route("/", home);
    app.write("Lists/useragents.lls", "Probe=ProbeAgent/1.0\r\n");
    TmainOptions o;
    o.appFolder = appFolder;
    o.programPath = appFolder + "prowlscan";
    o.hooks.message = [](MsgKind, const std::string&) {};
    o.hooks.openUrl = [](const std::string&) { return true; };
    o.prompts = &prompts;
    auto w = std::make_unique<Tmain>(o);
    EXPECT_TRUE(w->Options1->isEnabled());
    EXPECT_TRUE(w->ListEditor1->isEnabled());
    EXPECT_TRUE(w->BtnUtilities->isEnabled());
    EXPECT_TRUE(w->BtnBlankButton->isEnabled());
    EXPECT_EQ(w->settings.TimeOut, 60);

    bool seen = false;
    WhenModal<TProjOptionsf>([&](TProjOptionsf& d) {
        seen = true;
        d.UserAgent->setCurrentIndex(d.UserAgent->findText("Probe"));
        d.timeoutSpinEdit->setValue(17);
        d.btnOK->click();
    });
    w->BtnUtilities->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(w->settings.TimeOut, 17);
    EXPECT_EQ(w->settings.ResolvedUserAgent, "ProbeAgent/1.0");

    w->cmbUrl->setEditText("typed by the user");
    seen = false;
    WhenModal<TListEditFrm>([&](TListEditFrm& ed) {
        seen = true;
        DoubleClick(ed, 0);
        ed.terms1->setPlainText(QString::fromStdString("http://zz.example/\n" + srv.Url("/")));
        ed.RzToolbarButton1->trigger();
        DoubleClick(ed, 5);
        ed.terms1->setPlainText("[PDF Files]\n.zzz");
        ed.RzToolbarButton1->trigger();
        ed.RzToolbarButton2->trigger();
    });
    EXPECT_EQ(w->FileTypes().GetFileTypeIcon("htm", ".zzz"), 0);
    w->ListEditor1->trigger();
    EXPECT_TRUE(seen);
    ASSERT_EQ(w->cmbUrl->count(), 2);
    EXPECT_EQ(w->cmbUrl->itemText(0).toStdString(), srv.Url("/"));
    EXPECT_EQ(w->cmbUrl->currentText(), "typed by the user");
    // The edited file-type list counts from now on.
    EXPECT_EQ(w->FileTypes().GetFileTypeIcon("htm", ".zzz"), fcPDF);

    // The next scan reads the stored values.
    plat::Application::SetUiThread();
    TScanOptions so;
    so.Url = srv.Url("/");
    so.Performance = 0;
    TResultList results(appFolder);
    const TScanSummary s = RunHeadlessScan(so, appFolder, results);
    EXPECT_TRUE(s.Completed) << s.Error;
    const auto requests = srv.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().Header("User-Agent"), "ProbeAgent/1.0");
}

}  // namespace
