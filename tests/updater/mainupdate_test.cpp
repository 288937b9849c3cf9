#include "platform/credentials.h"
#include "tests/updater/updater_fixture.h"
#include "updater/mainupdate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace rivmend;
using testsupport::FakeSteps;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Row = ProductEntry;

namespace {

class WizardTest : public testsupport::UpdaterTest {
protected:
    // Three installed products on page 2 after a check that marked two of them.
    std::unique_ptr<TForm1> OnPage2() {
        AddInstalled("Alpha", "1.0");
        AddInstalled("Beta", "2.0");
        AddInstalled("Gamma", "3.0");
        steps.check = FakeSteps::Marks({"Alpha", "Gamma"});
        auto w = Start();
        w->btnNextClick();
        EXPECT_EQ(w->Display.Page, 2);
        return w;
    }
    std::unique_ptr<TForm1> OnPage3() {
        auto w = OnPage2();
        steps.download = FakeSteps::Downloads();
        w->SetChecked(0, false);  // Alpha is not downloaded
        w->btnNextClick();
        EXPECT_EQ(w->Display.Page, 3);
        return w;
    }
};

TEST_F(WizardTest, StartUpListsInstalledProductsInRegistryOrderAllChecked) {
    AddInstalled("zeta", "1.0");
    AddInstalled("Alpha", "2.1.0");
    AddProduct("beta", {{"version1", ""}, {"f", "b"}});
    AddProduct("Gamma", {{"f", "g"}, {"p", "g.txt"}});
    AddProduct("delta", {{"version1", "3.0"}, {"f", "d"}, {"p", "d.txt"}, {"version2", "3.1"}});
    auto w = Start();

    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "delta+", "zeta+"));
    EXPECT_EQ(work.read("regversioninfo.txt"), "2.1.0\r\nNot Installed\r\n3.0\r\nNot Installed\r\n1.0\r\n");
    const Row& a = w->produpd[0];
    EXPECT_EQ(a[Row::siInstalled], "2.1.0");
    EXPECT_EQ(a[Row::siFolder], "Alphadir");
    EXPECT_EQ(a[Row::siVersionFile], "Alpha.txt");
    EXPECT_EQ(a[Row::siInstaller], "Alpha-setup.exe");
    EXPECT_EQ(a[Row::siProductCode], "{Alpha-CODE}");
    for (auto i : {Row::siServerVersion, Row::siSize, Row::siUpdateMark, Row::siDownloadMark})
        EXPECT_EQ(a[i], "") << i;
    EXPECT_EQ(w->produpd[1][Row::siInstaller], "");  // a missing value reads as empty
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST_F(WizardTest, FirstStartCreatesTheKeyAndListsNothing) {
    auto w = Start();
    EXPECT_TRUE(w->produpd.empty());
    EXPECT_TRUE(plat::TRegistry().KeyExists(kUpdaterKey));
    EXPECT_EQ(work.read("regversioninfo.txt"), "");
    w->btnNextClick();
    EXPECT_EQ(prompts.LastText(), "You must check at least one product in the list.");
    EXPECT_EQ(steps.checks, 0);
    EXPECT_EQ(w->Display.Page, 1);
}

TEST_F(WizardTest, StartUpReadsTheProxyValues) {
    struct {
        const char* passive;
        bool on;
    } passives[] = {{"1", true}, {"0", false}, {"yes", false}, {"true", false}, {"", false}, {" 1", false}};
    for (const auto& p : passives) {
        Store({{"pxa", "proxy.local:3128"}, {"pxu", "me"}, {"pxp", plat::ScramblePassword("old secret")},
               {"Passive", p.passive}});
        auto w = Start();
        EXPECT_EQ(w->Proxy().Passive, p.on) << p.passive;
        EXPECT_EQ(w->Proxy().pxa, "proxy.local:3128");
        EXPECT_EQ(w->Proxy().pxu, "me");
        EXPECT_EQ(w->Proxy().pxp, "old secret");  // the old scrambled form is still read
    }
    Store({{"pxp", plat::EncodePassword("new secret")}});
    EXPECT_EQ(Start()->Proxy().pxp, "new secret");
    Store({{"pxp", "$qp1$not-a-box"}});
    EXPECT_EQ(Start()->Proxy().pxp, "");
}

TEST_F(WizardTest, UpdateServerIsASettingWithDefaults) {
    auto w = Start();
    TUpdateServer s = w->Server();
    EXPECT_EQ(s.Host, kDefaultServerHost);
    EXPECT_EQ(s.User, "kqmzt");
    EXPECT_EQ(s.Password, "rbn5820");
    Store({{"UpdateServerHost", "127.0.0.1:2121"}, {"UpdateServerUser", "tester"},
           {"UpdateServerPassword", plat::EncodePassword("pw")}});
    s = w->Server();
    EXPECT_EQ(s.Host, "127.0.0.1:2121");
    EXPECT_EQ(s.User, "tester");
    EXPECT_EQ(s.Password, "pw");
}

TEST_F(WizardTest, DamagedRegistryIsToldOnceAndListsNothing) {
    AddInstalled("Alpha", "1.0");
    config.write("QNBK/registry", "not a registry\n");
    auto w = Start();
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_THAT(prompts.LastText(), HasSubstr("registry"));
    EXPECT_EQ(prompts.shown()[0].type, plat::TMsgDlgType::mtError);
    EXPECT_TRUE(w->produpd.empty());
}

TEST_F(WizardTest, Page1AtStart) {
    AddInstalled("Alpha", "1.0");
    auto w = Start();
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 1);
    EXPECT_EQ(d.Title, "Quenbrook Tidewaller");
    EXPECT_EQ(d.LabelWelcome.Caption, "Welcome to Quenbrook Tidewaller");
    EXPECT_EQ(d.label9.Caption, "Tidewall will use the Internet to get your updates.");
    EXPECT_EQ(d.Label10.Caption,
              "Check the products for which you wish to get updates for and then click on the Next button.");
    EXPECT_TRUE(d.btnNext.Enabled);
    EXPECT_TRUE(d.NextFocus);
    EXPECT_FALSE(d.btnBack.Enabled);
    EXPECT_FALSE(d.btnCancel.Enabled);
    EXPECT_FALSE(d.btnStop1.Enabled);
    EXPECT_FALSE(d.bytesnum.Visible);
    EXPECT_FALSE(d.totalnum.Visible);
    EXPECT_TRUE(d.BtnSettings.Enabled && d.btnHelp.Enabled);
}

TEST_F(WizardTest, SelectNoneThenNextWarnsAndStays) {
    AddInstalled("Alpha", "1.0");
    AddInstalled("Beta", "1.0");
    auto w = Start();
    w->btnSelectNoneClick();
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha", "Beta"));
    w->btnNextClick();
    EXPECT_EQ(prompts.LastText(), "You must check at least one product in the list.");
    EXPECT_EQ(steps.checks, 0);
    EXPECT_EQ(w->Display.Page, 1);
    w->btnSelectAllClick();
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "Beta+"));
}

TEST_F(WizardTest, WithoutTheCheckStepNextSaysSoAndStays) {
    AddInstalled("Alpha", "1.0");
    auto w = Start({}, /*withSteps=*/false);
    w->btnNextClick();
    EXPECT_EQ(prompts.LastText(), kCheckNotAvailable);
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 1);
    EXPECT_TRUE(d.btnNext.Enabled);
    EXPECT_TRUE(d.label9.Visible);
    EXPECT_EQ(d.LabelUpdates.Caption, "");
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+"));
}

TEST_F(WizardTest, NextOnPage1RunsTheCheckAndKeepsTheMarkedRows) {
    AddInstalled("Alpha", "1.0");
    AddInstalled("Beta", "2.0");
    AddInstalled("Gamma", "3.0");
    auto w = Start();
    w->SetChecked(1, false);
    steps.check = [&](TForm1& wz) {
        const TWizardDisplay& d = wz.Display;
        EXPECT_TRUE(d.btnStop1.Enabled);
        EXPECT_TRUE(d.btnCancel.Enabled);
        EXPECT_FALSE(d.btnNext.Enabled || d.btnBack.Enabled || d.btnSelectAll.Enabled || d.btnSelectNone.Enabled);
        EXPECT_FALSE(d.label9.Visible || d.Label10.Visible);
        EXPECT_EQ(d.Labelchecking.Caption, "Checking for updates...");
        // An unchecked row marked earlier is kept, and checked, too.
        FakeSteps::Marks({"Alpha", "Gamma"})(wz);
        wz.produpd[1][Row::siUpdateMark] = kUpdateMark;
        wz.produpd[2][Row::siUpdateMark] = "";
    };
    w->btnNextClick();
    ASSERT_EQ(steps.checks, 1);
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 2);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "Beta+"));
    EXPECT_EQ(d.LabelWelcome.Caption, "Download your updates.");
    EXPECT_EQ(d.LabelUpdates.Caption,
              "Updates are available. Select the products you wish to download.\r\nSelect the Next button to start downloading.");
    EXPECT_TRUE(d.btnNext.Enabled && d.btnCancel.Enabled && d.btnBack.Enabled && d.Button1.Enabled && d.Button2.Enabled);
    EXPECT_FALSE(d.btnStop2.Enabled);
    EXPECT_FALSE(d.btnStop1.Enabled);
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST_F(WizardTest, CheckWithoutUpdatesDisablesNext) {
    AddInstalled("Alpha", "1.0");
    auto w = Start();
    w->btnNextClick();
    EXPECT_EQ(w->Display.Page, 2);
    EXPECT_TRUE(w->produpd.empty());
    EXPECT_EQ(w->Display.LabelUpdates.Caption, "There are no updates available at this time.  Select Cancel to exit.");
    EXPECT_FALSE(w->Display.btnNext.Enabled);
    EXPECT_TRUE(w->Display.btnBack.Enabled);
    EXPECT_TRUE(w->Display.btnCancel.Enabled);
}

TEST_F(WizardTest, StopDuringTheCheckStaysOnPage1) {
    for (bool failIdle : {false, true}) {
        steps.failIdle = failIdle;
        AddInstalled("Alpha", "1.0");
        AddInstalled("Beta", "1.0");
        auto w = Start();
        steps.check = [&](TForm1& wz) {
            wz.produpd[0][Row::siUpdateMark] = kUpdateMark;
            wz.btnStop1Click();
            EXPECT_TRUE(wz.StopRequested);
        };
        int idles = steps.checkIdles;
        w->btnNextClick();
        const TWizardDisplay& d = w->Display;
        EXPECT_EQ(d.Page, 1);
        EXPECT_FALSE(w->StopRequested);
        EXPECT_EQ(steps.checkIdles, idles + 1);
        EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "Beta+"));  // not reduced
        EXPECT_TRUE(d.btnNext.Enabled && d.btnCancel.Enabled && d.btnSelectAll.Enabled && d.btnSelectNone.Enabled);
        EXPECT_FALSE(d.btnBack.Enabled || d.btnStop1.Enabled);
        EXPECT_TRUE(d.label9.Visible && d.Label10.Visible);
        EXPECT_EQ(d.Labelchecking.Caption, "");
        // The next Next checks again.
        steps.check = nullptr;
        w->btnNextClick();
        EXPECT_EQ(w->Display.Page, 2);
    }
}

TEST_F(WizardTest, NextOnPage2DownloadsAndShowsTheDownloadedRows) {
    auto w = OnPage2();
    steps.download = [&](TForm1& wz) {
        const TWizardDisplay& d = wz.Display;
        EXPECT_TRUE(d.btnStop2.Enabled);
        EXPECT_EQ(d.LabelUpdates.Caption, "");
        EXPECT_FALSE(d.btnNext.Enabled || d.btnBack.Enabled || d.Button1.Enabled || d.Button2.Enabled);
        wz.produpd[1][Row::siDownloadMark] = kDownloadMark;
    };
    w->btnNextClick();
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 3);
    EXPECT_EQ(d.LabelWelcome.Caption, "Install your updates.");
    EXPECT_THAT(Names(w->produpd), ElementsAre("Gamma"));
    EXPECT_THAT(Names(w->ListViewCopy), ElementsAre("Alpha", "Gamma"));
    EXPECT_TRUE(d.btnNext.Enabled && d.btnBack.Enabled && d.Button1.Enabled && d.Button2.Enabled);
    EXPECT_FALSE(d.btnStop2.Enabled);
}

TEST_F(WizardTest, StopDuringTheDownloadStaysOnPage2) {
    auto w = OnPage2();
    steps.download = [&](TForm1& wz) {
        wz.produpd[0][Row::siDownloadMark] = kDownloadMark;
        wz.Display.Title = "Getting Update, Please wait";
        wz.Display.bytesnum.Visible = true;
        wz.btnStop2Click();
    };
    w->btnNextClick();
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 2);
    EXPECT_FALSE(w->StopRequested);
    EXPECT_THAT(prompts.Texts(), ElementsAre("Download cancelled at user request."));
    EXPECT_EQ(steps.downloadIdles, 2);  // by Stop, and by Next after the step
    EXPECT_EQ(d.Title, "Quenbrook Tidewaller");
    EXPECT_FALSE(d.bytesnum.Visible || d.totalnum.Visible || d.LabelUpdates.Visible);
    EXPECT_TRUE(d.btnNext.Enabled && d.btnCancel.Enabled && d.btnBack.Enabled && d.Button1.Enabled && d.Button2.Enabled);
    EXPECT_TRUE(d.BtnSettings.Enabled && d.btnHelp.Enabled);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "Gamma+"));
}

TEST_F(WizardTest, StopOnPage2TriesTheIdleTwiceWhenItFails) {
    auto w = OnPage2();
    steps.failIdle = true;
    steps.download = [](TForm1& wz) { wz.btnStop2Click(); };
    w->btnNextClick();
    EXPECT_EQ(steps.downloadIdles, 3);
    EXPECT_EQ(w->Display.Page, 2);
}

TEST_F(WizardTest, NextOnPage3InstallsAndOffersFinish) {
    auto w = OnPage3();
    EXPECT_THAT(Names(w->produpd), ElementsAre("Gamma"));
    w->SetChecked(0, true);
    std::vector<std::string> installed;
    steps.install = [&](TForm1& wz) { installed = Names(wz.produpd); };
    w->btnNextClick();
    EXPECT_THAT(installed, ElementsAre("Gamma+"));
    EXPECT_EQ(w->Display.Page, 3);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Gamma"));
    EXPECT_EQ(w->Display.btnCancel.Caption, "&Finish");
    EXPECT_EQ(w->Display.btnCancel.Hint, "Select this button to close Tidewaller.");
    w->btnCancelClick();
    EXPECT_TRUE(w->Display.CloseRequested);
}

TEST_F(WizardTest, NextOnPage3WithAnEmptyListDoesNothing) {
    auto w = OnPage2();
    w->btnNextClick();  // nothing downloaded
    ASSERT_EQ(w->Display.Page, 3);
    EXPECT_TRUE(w->produpd.empty());
    w->btnNextClick();
    EXPECT_EQ(steps.installs, 0);
    EXPECT_EQ(w->Display.btnCancel.Caption, "&Cancel");
}

TEST_F(WizardTest, BackFromPage3ShowsPage2WithTheCopiedRows) {
    auto w = OnPage3();
    w->SetChecked(0, true);
    w->btnNextClick();  // after an install Cancel reads "&Finish"
    w->btnBackClick();
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 2);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha", "Gamma"));
    EXPECT_EQ(w->produpd[1][Row::siDownloadMark], kDownloadMark);
    EXPECT_EQ(d.btnCancel.Caption, "&Cancel");
    EXPECT_EQ(d.btnCancel.Hint, "Cancel the current operation.");
    EXPECT_EQ(d.LabelWelcome.Caption, "Download your updates.");
    EXPECT_TRUE(d.LabelUpdates.Visible);
    EXPECT_EQ(d.LabelUpdates.Caption,
              "Updates are available. Select the products you wish to download.\r\nSelect the Next button to start downloading.");
}

TEST_F(WizardTest, BackFromPage2RebuildsTheListFromTheRegistry) {
    auto w = OnPage2();
    AddInstalled("Delta", "0.9");  // installed meanwhile
    w->btnBackClick();
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 1);
    EXPECT_EQ(steps.checks, 1);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "Beta+", "Delta+", "Gamma+"));
    EXPECT_EQ(d.LabelWelcome.Caption, "Welcome to Quenbrook Tidewaller.");
    EXPECT_TRUE(d.label9.Visible && d.Label10.Visible);
    EXPECT_TRUE(d.btnNext.Enabled && d.btnSelectAll.Enabled && d.btnSelectNone.Enabled);
    EXPECT_FALSE(d.btnBack.Enabled);
    EXPECT_EQ(d.LabelUpdates.Caption, "");
    EXPECT_EQ(d.Labelchecking.Caption, "");
    for (auto& r : w->produpd) EXPECT_EQ(r[Row::siUpdateMark], "") << r.Caption;
}

TEST_F(WizardTest, BackOnPage1DoesNothing) {
    AddInstalled("Alpha", "1.0");
    auto w = Start();
    w->btnBackClick();
    EXPECT_EQ(w->Display.Page, 1);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+"));
}

TEST_F(WizardTest, StepErrorIsShownAndTheWizardGoesOn) {
    AddInstalled("Alpha", "1.0");
    auto w = Start();
    steps.check = [](TForm1&) { throw std::runtime_error("no route"); };
    w->btnNextClick();
    EXPECT_EQ(prompts.LastText(), "An error has occurred. no route");
    EXPECT_EQ(w->Display.Page, 2);
}

TEST_F(WizardTest, SilentStartChecksBeforeTheWindowShows) {
    AddInstalled("Alpha", "1.0");
    AddInstalled("Beta", "1.0");
    steps.check = [&](TForm1& wz) {
        EXPECT_TRUE(wz.SilentMode);
        EXPECT_TRUE(wz.Display.Hidden);
        FakeSteps::Marks({"Beta"})(wz);
        wz.NoteUncheckedProduct("Alpha");
    };
    auto w = Start({"-x", "  /s ", "/s"});  // one check, however often the switch is given
    EXPECT_EQ(steps.checks, 1);
    EXPECT_EQ(steps.downloads, 0);
    EXPECT_FALSE(w->Display.Hidden);
    // The first activation keeps the download page as the check left it.
    const TWizardDisplay& d = w->Display;
    EXPECT_EQ(d.Page, 2);
    EXPECT_EQ(d.LabelWelcome.Caption, "Download your updates.");
    EXPECT_THAT(Names(w->produpd), ElementsAre("Beta+"));
    EXPECT_THAT(d.LabelUpdates.Caption, HasSubstr("These products could not be checked for updates: Alpha."));
    EXPECT_FALSE(d.label9.Visible || d.Label10.Visible);
    EXPECT_TRUE(prompts.Texts().empty());
    // Back rebuilds the list without checking again.
    w->btnBackClick();
    EXPECT_EQ(steps.checks, 1);
    EXPECT_EQ(w->Display.Page, 1);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "Beta+"));
}

TEST_F(WizardTest, OnlyATrimmedLowerCaseSlashSCountsAsSilent) {
    AddInstalled("Alpha", "1.0");
    for (const char* arg : {"/S", "-s", "/s/", "s"}) {
        auto w = Start({arg});
        EXPECT_FALSE(w->SilentMode) << arg;
        EXPECT_EQ(w->Display.Page, 1) << arg;
    }
    EXPECT_EQ(steps.checks, 0);
    // A second program start-up is needed for "/s": Back repeats start-up without it.
    auto w = std::make_unique<TForm1>(Options());
    w->FormCreate(false, {"/s"});
    EXPECT_FALSE(w->SilentMode);
}

TEST_F(WizardTest, SilentStartWithoutProductsWarnsBeforeTheWindow) {
    auto w = Start({"/s"});
    EXPECT_THAT(prompts.Texts(), ElementsAre("You must check at least one product in the list."));
    EXPECT_EQ(w->Display.Page, 1);
    EXPECT_EQ(steps.checks, 0);
}

TEST_F(WizardTest, ConfigureReadsTheProxyValuesAgainWhateverClosedTheDialog) {
    Store({{"Passive", "0"}});
    auto w = Start();
    EXPECT_FALSE(w->Proxy().Passive);
    auto opts = Options();
    int shown = 0;
    opts.showSettings = [&] {
        ++shown;
        Store({{"Passive", "1"}, {"pxp", plat::EncodePassword("p2")}});
    };
    TForm1 w2(opts);
    w2.FormCreate(true);
    w2.BtnSettingsrenamedClick();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(w2.Proxy().Passive);
    EXPECT_EQ(w2.Proxy().pxp, "p2");
}

TEST_F(WizardTest, HelpOpensContext1OrSaysItCannot) {
    auto opts = Options();
    std::vector<std::pair<std::string, int>> opened;
    bool answer = true;
    opts.openHelp = [&](const std::string& f, int c) {
        opened.emplace_back(f, c);
        return answer;
    };
    TForm1 w(opts);
    w.FormCreate(true);
    const std::string page = app.file("rivmend-help.html");
    w.btnHelpClick();
    EXPECT_EQ(prompts.LastText(), "Unable to open " + page);
    EXPECT_TRUE(opened.empty());
    app.write("rivmend-help.html", "<html></html>");
    w.btnHelpClick();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(page, 1));
    EXPECT_EQ(prompts.Texts().size(), 1u);
    answer = false;
    w.btnHelpClick();
    EXPECT_EQ(prompts.Texts().size(), 2u);
}

TEST_F(WizardTest, StepsTurnConfigureAndHelpOffAndOn) {
    auto w = Start();
    w->DisableAllButtons();
    EXPECT_FALSE(w->Display.BtnSettings.Enabled || w->Display.btnHelp.Enabled);
    w->EnableAllButtons();
    EXPECT_TRUE(w->Display.BtnSettings.Enabled && w->Display.btnHelp.Enabled);
}

}  // namespace

namespace {

TEST_F(WizardTest, CancelDuringACheckStopsItFirst) {
    AddInstalled("Alpha", "1.0");
    AddInstalled("Beta", "1.0");
    auto w = Start();
    bool stopSeen = false;
    steps.check = [&](TForm1& wz) {
        EXPECT_TRUE(wz.StepRunning());
        wz.btnCancelClick();
        stopSeen = wz.StopRequested;
    };
    w->btnNextClick();
    EXPECT_TRUE(stopSeen);
    EXPECT_FALSE(w->StepRunning());
    EXPECT_TRUE(w->Display.CloseRequested);
    EXPECT_EQ(w->Display.Page, 1);
    EXPECT_EQ(steps.checkIdles, 1);
}

}  // namespace
