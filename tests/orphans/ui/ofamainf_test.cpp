// The window "Running Orphan File Analysis" under Qt's offscreen platform, with its event pump
// running: it starts its run by a queued call when shown, closes itself when the run is done,
// stops on Stop, and stays open showing the error of a run that failed.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orphans/ui/OFAMainf.h"
#include "platform/thread.h"
#include "platform/ui/guipump.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/tempdir.h"

using namespace prowl;

namespace {

std::string Text(const QLabel* l) { return l->text().toStdString(); }

class OFAMainWindow : public ::testing::Test {
protected:
    OFAMainWindow() {
        testsupport::QtApp();
        // Events run at every pump call, so a click lands inside even a short run.
        plat::InstallGuiPump(0);
        dir.write("app/Lists/webext.lls", ".htm\r\n");
        dir.write("www/index.htm", "<a href='a.htm'>");
        dir.write("www/a.htm", "<img src='used.gif'>");
        dir.write("www/used.gif", "u");
        dir.write("www/lost.gif", "lost");
    }
    ~OFAMainWindow() override { plat::RemoveGuiPump(); }

    // Shows the window modally until it closes itself or a bounded wait gives up; then() runs
    // once the window is shown.
    int Exec(TOFAMainDlg& dlg, const std::function<void()>& whileShown = {}) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &dlg, [&dlg] {
            ADD_FAILURE() << "the window did not close";
            dlg.done(-1);
        });
        guard.start(30000);
        if (whileShown) QTimer::singleShot(0, &dlg, whileShown);
        return dlg.exec();
    }
    void Local(TOFAMainDlg& dlg) {
        dlg.ofa.LocalStartFolder = dir.path() + "/www/";
        dlg.ofa.LocalBaseUrl = "http://h/";
        dlg.ofa.LocalDefaultPage = "index.htm";
        dlg.ofa.MaxJobs = 2;
        dlg.ofa.CloseWhenDone = true;
    }
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(OFAMainWindow, RunsWhenShownAndClosesItselfWhenDone) {
    TOFAMainDlg dlg(dir.path() + "/app/");
    Local(dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Running Orphan File Analysis");
    EXPECT_EQ(dlg.size(), QSize(346, 92));
    EXPECT_EQ(dlg.Button1->text().toStdString(), "&Stop");
    Exec(dlg);
    ASSERT_TRUE(dlg.ofa.AnalysisSucceeded) << dlg.ofa.ErrorText;
    ASSERT_EQ(dlg.ofa.CandidateFiles.Count(), 1);
    EXPECT_EQ(dlg.ofa.CandidateFiles[0].rfind(dir.path() + "/www/lost.gif<||>.gif,4,", 0), 0u);
    EXPECT_EQ(Text(dlg.AnalysisTypeLabel), "Analysis Type: Local File System");
    EXPECT_EQ(Text(dlg.StartFolderLabel), "Starting Folder: " + dir.path() + "/www/");
    EXPECT_TRUE(dlg.FTPServerLabel->isHidden());
    EXPECT_EQ(Text(dlg.ProcStatusLabel), "File Analysis Completed");
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(OFAMainWindow, StopDuringTheRunWaitsForItAndCloses) {
    TOFAMainDlg dlg(dir.path() + "/app/");
    Local(dlg);
    auto shown = dlg.ofa.OnStatusText;
    bool clicked = false;
    // Stop is clicked from the window's own event processing while the folders are listed.
    dlg.ofa.OnStatusText = [&](const std::string& s) {
        shown(s);
        if (s == kOfaBuilding && !clicked) {
            clicked = true;
            QTimer::singleShot(0, &dlg, [&dlg] { QTest::mouseClick(dlg.Button1, Qt::LeftButton); });
        }
    };
    Exec(dlg);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(dlg.ofa.AnalysisSucceeded);
    EXPECT_TRUE(dlg.ofa.CandidateFiles.Empty());
    EXPECT_EQ(Text(dlg.ProcStatusLabel), "Stopping...");
    EXPECT_FALSE(dlg.Button1->isEnabled());
    EXPECT_EQ(dlg.ofa.RunningJobs(), 0);
}

TEST_F(OFAMainWindow, AFailedRunStaysOpenWithItsErrorUntilStop) {
    TOFAMainDlg dlg(dir.path() + "/app/");
    dlg.ofa.AnalysisKind = 1;
    dlg.ofa.FtpServer = "127.0.0.1";
    dlg.ofa.FtpPort = 1;   // nothing listens there
    dlg.ofa.FtpStartPath = "www/";
    dlg.ofa.FtpBaseUrl = "http://h/";
    dlg.ofa.Timeout = 5;
    dlg.ofa.CloseWhenDone = true;
    std::string statusWhileOpen;
    bool openAfterRun = false;
    // Polls until the run has ended, then presses Stop as the user would.
    std::function<void()> poll = [&] {
        if (dlg.ofa.ErrorText.empty()) {
            QTimer::singleShot(5, &dlg, poll);
            return;
        }
        statusWhileOpen = Text(dlg.ProcStatusLabel);
        openAfterRun = dlg.isVisible();
        QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    };
    Exec(dlg, poll);
    EXPECT_TRUE(openAfterRun);
    EXPECT_EQ(statusWhileOpen.rfind("** ERROR - The starting folder could not be listed: ftp://127.0.0.1:1/www/", 0), 0u)
        << statusWhileOpen;
    EXPECT_FALSE(dlg.ofa.AnalysisSucceeded);
    EXPECT_EQ(Text(dlg.AnalysisTypeLabel), "Analysis Type: FTP");
    EXPECT_EQ(Text(dlg.FTPServerLabel), "FTP Server: ftp://127.0.0.1:1");
    EXPECT_FALSE(dlg.FTPServerLabel->isHidden());
    EXPECT_EQ(Text(dlg.StartFolderLabel), "Starting Folder: /www/");
    // The start folder takes the status line's place, the status goes below it.
    EXPECT_EQ(dlg.StartFolderLabel->y(), 40);
    EXPECT_EQ(dlg.ProcStatusLabel->y(), 59);
}
