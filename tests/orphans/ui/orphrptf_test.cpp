// The wizard's window under Qt's offscreen platform: its pages follow Next and Back, the boxes
// carry the stored values, the focus-leave checks put the focus back, Start closes it with OK
// and any other way out asks first; the folder dialog picks a folder of a real tree.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "crawl/webdm.h"
#include "orphans/ui/UPTSysFolderDlgf.h"
#include "orphans/ui/orphRptf.h"
#include "platform/registry.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using plat::TModalResult;

namespace {

// The members are built in the order they stand: appFolder is made from dir's path and tdb from
// appFolder, so moving one up would use a string that does not exist yet. The constructor's body
// runs after all of them, which means the app folder is created on disk after tdb was given its
// path.
class OrphWizardWindow : public ::testing::Test {
protected:
    OrphWizardWindow() {
        // Qt needs its application object before the first widget, so this comes before a test
        // body builds a dialog.
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        std::filesystem::create_directories(appFolder);
    }
    testsupport::TempDir dir;
    std::string appFolder = dir.path() + "/app/";
    Tdb tdb{appFolder};
    testsupport::ScriptedPrompts prompts;
};

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

TEST_F(OrphWizardWindow, WalksItsPagesAndStartsWithOk) {
    {
        // The values are stored, and the registry object is gone, before the dialog is built,
        // since the checks below expect them in the boxes from the start. The thread count is
        // stored as the text "9" and must come back as the number 9.
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\QNBK\\Prowlix\\", true));
        reg.WriteString("LFSStartFolder", dir.path() + "/www/");
        reg.WriteString("ofa_threads", "9");
    }
    TorphRptDlg dlg(appFolder, tdb, prompts);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Orphan File Analysis Wizard");
    EXPECT_EQ(dlg.PageControl1->currentIndex(), opType);
    EXPECT_TRUE(dlg.rbLFS->isChecked());
    EXPECT_EQ(dlg.threadsSpinEdit->value(), 9);
    // On the first page Button2, which starts the run on the last page, is disabled, and the Enter
    // key belongs to Button3, which moves on.
    EXPECT_FALSE(dlg.Button4->isEnabled());
    EXPECT_FALSE(dlg.Button2->isEnabled());
    EXPECT_TRUE(dlg.Button3->isDefault());
    dlg.Button3->click();
    EXPECT_EQ(dlg.PageControl1->currentIndex(), opLocal);
    EXPECT_EQ(Text(dlg.LFSStartFolderEdit), dir.path() + "/www/");
    int help = 0;
    dlg.OnHelp = [&help](int context) { help = context; };
    dlg.Button1->click();
    EXPECT_EQ(help, 13984);
    // Without a project picker no saved project is offered.
    EXPECT_FALSE(dlg.rbOpenSaved->isEnabled());
    dlg.LFSBaseURLEdit->setText("http://site.test");
    dlg.Button3->click();
    EXPECT_EQ(dlg.PageControl1->currentIndex(), opExcluded);
    EXPECT_TRUE(dlg.AddFolderButton->isEnabled());
    dlg.Button3->click();
    EXPECT_EQ(dlg.PageControl1->currentIndex(), opFileTypes);
    EXPECT_FALSE(dlg.Button3->isEnabled());
    // On the last page the default button changes from Button3 to Button2, so Enter starts the run
    // here.
    EXPECT_TRUE(dlg.Button2->isEnabled() && dlg.Button2->isDefault());
    EXPECT_EQ(dlg.CloseButton->text().toStdString(), "&Cancel");
    EXPECT_FALSE(dlg.IncFileTypesMemo->isEnabled());
    dlg.rbIncFileTypes->setChecked(true);
    EXPECT_TRUE(dlg.IncFileTypesMemo->isEnabled());
    // Start refuses an empty include list and stays open; with a type it closes with OK.
    dlg.Button2->click();
    EXPECT_EQ(prompts.LastText(), "Please enter the file extensions you wish to include.");
    EXPECT_TRUE(dlg.isVisible());
    // The line break after ".jpg" must not yield an empty third type: the joined text below is
    // ".gif,.jpg".
    dlg.IncFileTypesMemo->setPlainText(".gif\n.jpg\n");
    dlg.Button2->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // This path was typed nowhere; it went from the stored value through the edit box into the
    // results.
    EXPECT_EQ(dlg.wizard.Results.WebRoot, dir.path() + "/www/");
    EXPECT_EQ(dlg.wizard.Results.LocalBaseUrl, "http://site.test/");
    EXPECT_EQ(dlg.wizard.IncludeTypesText(), ".gif,.jpg");
}

TEST_F(OrphWizardWindow, LeavingABoxWithABadValuePutsTheFocusBack) {
    TorphRptDlg dlg(appFolder, tdb, prompts);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // A widget has the keyboard focus only inside the active window, so without this the
    // hasFocus() checks could fail.
    QApplication::setActiveWindow(&dlg);
    dlg.rbFTP->click();
    dlg.Button3->click();
    ASSERT_EQ(dlg.PageControl1->currentIndex(), opFtp);
    EXPECT_EQ(dlg.FTPPassword->echoMode(), QLineEdit::Password);
    dlg.FTPServerEdit->setFocus();
    QTest::keyClicks(dlg.FTPServerEdit, "ftp.site.test/x");
    // Moves the focus as the Tab key would, which makes the server box lose it and run its check.
    // The events are then processed so that a queued return of the focus has happened before it is
    // looked at.
    dlg.FTPUserName->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(prompts.LastText(), "The FTP Server Address cannot contain a slash (\"/\").");
    EXPECT_TRUE(dlg.FTPServerEdit->hasFocus());
    dlg.FTPServerEdit->setText("ftp.site.test");
    dlg.FTPUserName->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(dlg.FTPUserName->hasFocus());
    // Still the one message from the first try: the check did not ask twice when it put the focus
    // back, and the corrected address raised nothing.
    EXPECT_EQ(prompts.Texts().size(), 1u);

    dlg.Button3->click();
    ASSERT_EQ(dlg.PageControl1->currentIndex(), opExcluded);
    EXPECT_FALSE(dlg.AddFolderButton->isEnabled());
    EXPECT_EQ(dlg.Label10->text().toStdString(), kExcFolderCaptionFtp);
    dlg.ExcFolderMemo->setFocus();
    // The first line is acceptable and the second is not, so a check that read just the first line
    // would miss it.
    dlg.ExcFolderMemo->setPlainText("ok/\n/abs/");
    dlg.Button4->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(prompts.LastText(), "Excluded folders cannot start with a slash (\"/\").");
    EXPECT_TRUE(dlg.ExcFolderMemo->hasFocus());

    // Closing asks; No keeps the wizard, Yes closes it without OK.
    prompts.AnswerMessage(TModalResult::mrNo);
    // The question is asked while click() runs, so its answer has to be set beforehand. The same
    // holds for close() below.
    dlg.CloseButton->click();
    EXPECT_TRUE(dlg.isVisible());
    prompts.AnswerMessage(TModalResult::mrYes);
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(prompts.LastText(), "Are you sure that you wish to stop the wizard?  ");
}

TEST_F(OrphWizardWindow, TheFolderDialogPicksAFolderOfTheTree) {
    dir.write("www/sub/a.htm", "a");
    TorphRptDlg dlg(appFolder, tdb, prompts);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.Button3->click();
    dlg.LFSStartFolderEdit->setText(QString::fromStdString(dir.path() + "/www"));
    std::string status, title;
    bool okEnabled = false;
    // Queued before the click further down, because that click does not return until the folder
    // dialog is closed; this code runs from the dialog's own event loop. The locals it fills by
    // reference are checked after the click.
    QTimer::singleShot(0, [&] {
        auto* fd = qobject_cast<TFolderTreeDialog*>(QApplication::activeModalWidget());
        // If Qt names no active modal widget of this type, the visible top-level windows are
        // searched for the dialog instead.
        if (!fd) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TFolderTreeDialog*>(w); d && d->isVisible()) fd = d;
        }
        ASSERT_NE(fd, nullptr);
        title = fd->TitleLabel->text().toStdString();
        // The dialog opened on the web root folder; the user moves to its sub-folder.
        EXPECT_EQ(fd->CurrentFolder(), dir.path() + "/www");
        // The folder is given without a closing slash, while the status line and the edit box show
        // it with one.
        fd->SetSelection(dir.path() + "/www/sub");
        status = fd->StatusLabel->text().toStdString();
        okEnabled = fd->OkButton->isEnabled();
        fd->OkButton->click();
    });
    dlg.LFSStartFolderButton->click();
    EXPECT_EQ(title, "Select Starting Folder");
    EXPECT_EQ(status, "Folder: " + dir.path() + "/www/sub/");
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(Text(dlg.LFSStartFolderEdit), dir.path() + "/www/sub/");
    // Leaving by reject() asks for confirmation too, so a Yes has to be waiting.
    prompts.AnswerMessage(TModalResult::mrYes);
    dlg.reject();
}

}  // namespace
