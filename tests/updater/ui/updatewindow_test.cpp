// The wizard window with the real steps against an update server on 127.0.0.1.
#include "platform/credentials.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/ftpserver.h"
#include "tests/updater/updater_fixture.h"
#include "updater/ui/mainupdatef.h"
#include "updater/updatesteps.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace rivmend;

namespace {

class UpdateWindowTest : public testsupport::UpdaterTest {
protected:
    void SetUp() override {
        testsupport::UpdaterTest::SetUp();
        testsupport::QtApp();
    }
};

TEST_F(UpdateWindowTest, ChecksDownloadsAndInstallsFromTheServer) {
    testsupport::TempDir site;
    const std::string mark = work.file("installed.mark");
    site.write("tidewall/Alpha/version.txt", "1.1\r\nalpha.run\r\n");
    site.write("tidewall/Alpha/alpha.run", "#!/bin/sh\ntouch '" + mark + "'\n");
    site.write("tidewall/Beta/version.txt", "1.0\r\nbeta.run\r\n");
    testsupport::TestFtpServer server(site.path(), "tester", "secret");
    Store({{"UpdateServerHost", "127.0.0.1:" + std::to_string(server.Port())},
           {"UpdateServerUser", "tester"},
           {"UpdateServerPassword", plat::EncodePassword("secret")}});
    AddProduct("Alpha", {{"version1", "1.0"}, {"f", "Alpha"}, {"p", "version.txt"}});
    AddProduct("Beta", {{"version1", "1.0"}, {"f", "Beta"}, {"p", "version.txt"}});

    TFtpUpdateSteps steps;
    TForm1DlgOptions o;
    o.appFolder = o.programFolder = app.path() + "/";
    o.workingFolder = work.path() + "/";
    o.prompts = &prompts;
    o.steps = &steps;
    TForm1Dlg w(o, {});
    w.show();

    w.btnNext->click();
    ASSERT_EQ(w.PageControl->currentIndex(), 1) << ::testing::PrintToString(prompts.Texts());
    ASSERT_EQ(w.produpd->topLevelItemCount(), 1);
    EXPECT_EQ(w.produpd->topLevelItem(0)->text(0), "Alpha");
    EXPECT_TRUE(w.btnNext->isEnabled());

    w.btnNext->click();
    ASSERT_EQ(w.PageControl->currentIndex(), 2) << ::testing::PrintToString(prompts.Texts());
    ASSERT_EQ(w.produpd->topLevelItemCount(), 1);
    EXPECT_EQ(w.windowTitle(), "Quenbrook Tidewaller");

    w.produpd->topLevelItem(0)->setCheckState(0, Qt::Checked);
    prompts.AnswerMessage(plat::TModalResult::mrYes);  // no checksum: run it anyway
    w.btnNext->click();
    EXPECT_EQ(w.btnCancel->text(), "&Finish");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!plat::FileExists(mark) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(plat::FileExists(mark));
    EXPECT_EQ(prompts.Texts().size(), 1u) << ::testing::PrintToString(prompts.Texts());
}

}  // namespace
