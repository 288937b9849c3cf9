#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "app/scansettings.h"
#include "crawl/webdm.h"
#include "platform/credentials.h"
#include "platform/registry.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

using prowl::TProjOptions;
using testsupport::ScriptedPrompts;
using testsupport::TempDir;

namespace {

const std::string kGlobal = "\\SOFTWARE\\QNBK\\Prowlix\\";
const std::string kProject = "\\SOFTWARE\\QNBK\\Prowlix\\Projects\\Site A";

class OptionsTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string appFolder = dir.path() + "/app/";
    prowl::Tdb tdb{appFolder};
    ScriptedPrompts prompts;

    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        std::filesystem::create_directories(appFolder + "Lists");
    }
    void Store(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto& [name, value] : values) reg.WriteString(name, value);
        reg.CloseKey();
    }
    std::string Read(const std::string& key, const std::string& name) {
        plat::TRegistry reg;
        if (!reg.OpenKeyReadOnly(key)) return "<no key>";
        return reg.ValueExists(name) ? reg.ReadString(name) : "<missing>";
    }
    std::vector<std::string> ValueNames(const std::string& key) {
        plat::TRegistry reg;
        if (!reg.OpenKeyReadOnly(key)) return {};
        plat::TStringList names;
        reg.GetValueNames(names);
        return names.ToVector();
    }
    // The dialog as Options1Click makes it: created, then set to the project.
    std::unique_ptr<TProjOptions> Open(const std::string& project = "") {
        auto o = std::make_unique<TProjOptions>(appFolder, tdb, prompts);
        o->FormCreate();
        o->SetProject(project);
        return o;
    }
};

TEST_F(OptionsTest, StoredValuesAreShownAndBroughtIntoTheirControlsRange) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no such value
        int prowl::TOptionsValues::*control;
        int expected;
    };
    using V = prowl::TOptionsValues;
    const Case cases[] = {
        {"TimeOut", "25", &V::timeoutSpinEdit, 25},
        {"TimeOut", "5000", &V::timeoutSpinEdit, 1000},
        {"TimeOut", "-3", &V::timeoutSpinEdit, 0},
        {"TimeOut", "soon", &V::timeoutSpinEdit, 60},
        {"performance", nullptr, &V::RzSpinEdit1, 10},
        {"performance", "20", &V::RzSpinEdit1, 20},
        {"performance", "77", &V::RzSpinEdit1, 50},
        {"performance", "-5", &V::RzSpinEdit1, 0},
        {"performance", "fast", &V::RzSpinEdit1, 10},
        {"retries", "500", &V::retrySpinEdit, 100},
        {"retries", nullptr, &V::retrySpinEdit, 3},
        {"ProxyPort", "70000", &V::ProxyPortSpinEdit, 65500},
        {"ProxyPort", nullptr, &V::ProxyPortSpinEdit, 80},
        {"CrawlerSetting", "2", &V::RadioGroup1, 2},
        {"CrawlerSetting", "7", &V::RadioGroup1, 0},
        {"ReturnedURLSetting", "1", &V::RadioGroup3, 1},
        {"ReturnedURLSetting", "-1", &V::RadioGroup3, 0},
        {"RptGroupResultsOpt", "5", &V::rgGroupResultsOpt, 5},
        {"RptGroupResultsOpt", "9", &V::rgGroupResultsOpt, 0},
        {"ExclusionOption", "2", &V::RadioGroup2, 2},
        {"ExclusionOption", "3", &V::RadioGroup2, 0},
        {"AdvRptStatusFilterOpt", "2", &V::cmbStatusFilter, 2},
        {"AdvRptStatusFilterOpt", "4", &V::cmbStatusFilter, 0},
    };
    for (const Case& c : cases) {
        {
            plat::TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(kGlobal, true));
            reg.DeleteValue(c.name);
            if (c.stored) reg.WriteString(c.name, c.stored);
            reg.CloseKey();
        }
        auto o = Open();
        EXPECT_EQ(o->values.*c.control, c.expected) << c.name << "=" << (c.stored ? c.stored : "<missing>");
    }
}

TEST_F(OptionsTest, SecurityBoxesShowExactlyTheBitsOfTheKeyTheyEdit) {
    Store(kGlobal, {{"SecurityFlagsOpt", "5"}});
    auto o = Open();
    EXPECT_EQ(o->values.cbSecFlag, (std::array<bool, 6>{true, false, true, false, false, false}));

    // The project's value replaces the global one box by box: no mark of the first load stays.
    Store(kGlobal, {{"SecurityFlagsOpt", "63"}});
    Store(kProject, {{"SecurityFlagsOpt", "18"}});
    o = Open("Site A");
    EXPECT_EQ(o->values.cbSecFlag, (std::array<bool, 6>{false, true, false, false, true, false}));

    o->values.cbSecFlag = {false, false, false, true, false, true};
    ASSERT_TRUE(o->SaveOptions());
    EXPECT_EQ(Read(kProject, "SecurityFlagsOpt"), "40");
    o->values.cbSecFlag.fill(false);
    ASSERT_TRUE(o->SaveOptions());
    EXPECT_EQ(Read(kProject, "SecurityFlagsOpt"), "0");
    EXPECT_EQ(Read(kGlobal, "SecurityFlagsOpt"), "63");
}

TEST_F(OptionsTest, UserAgentsComeFromTheListAndAnUnknownNameIsSavedEmpty) {
    dir.write("app/Lists/useragents.lls", "IE6=Mozilla/4.0 (compatible; MSIE 6.0)\r\n=no name\r\nFirefox=Mozilla/5.0 Firefox\r\n");
    Store(kGlobal, {{"UserAgent", "FIREFOX"}});
    auto o = Open();
    EXPECT_EQ(o->UserAgentItems, (std::vector<std::string>{"Default", "IE6", "Firefox"}));
    EXPECT_EQ(o->values.UserAgent, 2);
    ASSERT_TRUE(o->SaveOptions());
    EXPECT_EQ(Read(kGlobal, "UserAgent"), "Firefox");

    Store(kGlobal, {{"UserAgent", "Opera"}});
    o = Open();
    EXPECT_EQ(o->values.UserAgent, -1);
    ASSERT_TRUE(o->SaveOptions());
    EXPECT_EQ(Read(kGlobal, "UserAgent"), "");
    prowl::ScanSettings s;
    plat::TRegistry reg;
    ASSERT_TRUE(s.LoadCrawlSettings(reg, tdb, ""));
    EXPECT_EQ(s.ResolvedUserAgent, "QBRK - VTQ Scanner");

    // Without the list only "Default" is offered.
    std::filesystem::remove(appFolder + "Lists/useragents.lls");
    o = Open();
    EXPECT_EQ(o->UserAgentItems, (std::vector<std::string>{"Default"}));
}

TEST_F(OptionsTest, SaveWritesEveryValueInItsOrderAndTheScanReadsThem) {
    auto o = Open();
    prowl::TOptionsValues& v = o->values;
    v.RadioGroup1 = 2;
    v.RadioGroup3 = 1;
    v.timeoutSpinEdit = 33;
    v.RzSpinEdit1 = 0;
    v.retrySpinEdit = 7;
    v.cbtreatasdir = v.cbValBookmarks = true;
    v.cbUseTemplates = true;
    v.detedit = "  /tmp/t.htm ";
    v.rgGroupResultsOpt = 3;
    v.cmbStatusFilter = 1;
    v.cbShow[14] = false;
    v.UserWeb = " webuser ";
    v.PasswordWeb = " web pass ";
    v.UserAgent = 0;
    v.RadioGroup2 = 1;
    v.EditUser = " proxyuser";
    v.EditPass = "proxy pass ";
    v.EditAddress = " proxy.local ";
    v.ProxyPortSpinEdit = 8080;
    v.cbSecFlag[1] = true;
    ASSERT_TRUE(o->btnOKClick());
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"Options Saved Successfully!"}));

    std::vector<std::string> expected = {"CrawlerSetting", "ReturnedURLSetting", "timeout", "performance", "retries",
                                         "treatasdir", "CrawlExcDyn", "ValBookmarks", "UseTemplates", "RptTemplate",
                                         "RptGroupResultsOpt", "AdvRptStatusFilterOpt"};
    for (const char* show : prowl::kReportShowNames) expected.push_back(show);
    for (const char* n : {"UserWeb", "PasswordWeb", "UserAgent", "ExclusionOption", "ProxyUser", "ProxyPass",
                          "ProxyIP", "ProxyPort", "SecurityFlagsOpt"})
        expected.push_back(n);
    EXPECT_EQ(ValueNames(kGlobal), expected);
    EXPECT_EQ(Read(kGlobal, "RptTemplate"), "/tmp/t.htm");
    EXPECT_EQ(Read(kGlobal, "UserWeb"), "webuser");
    EXPECT_EQ(Read(kGlobal, "ProxyUser"), "proxyuser");
    EXPECT_EQ(Read(kGlobal, "ProxyIP"), "proxy.local");
    EXPECT_EQ(Read(kGlobal, "UserAgent"), "Default");
    EXPECT_EQ(Read(kGlobal, "AdvRptShowOtherFiles"), "0");
    EXPECT_EQ(Read(kGlobal, "AdvRptShowWebFiles"), "1");

    // Passwords are stored protected and come back untrimmed.
    for (const char* name : {"PasswordWeb", "ProxyPass"}) {
        const std::string stored = Read(kGlobal, name);
        EXPECT_TRUE(plat::IsProtectedPassword(stored)) << name;
        EXPECT_EQ(stored.find("pass"), std::string::npos) << name;
    }
    prowl::ScanSettings s;
    plat::TRegistry reg;
    ASSERT_TRUE(s.LoadCrawlSettings(reg, tdb, ""));
    EXPECT_EQ(s.PasswordWeb, " web pass ");
    EXPECT_EQ(s.ProxyPass, "proxy pass ");
    EXPECT_EQ(s.TimeOut, 33);
    EXPECT_EQ(s.performance, 0);
    EXPECT_TRUE(s.StayInStartDir());
    EXPECT_TRUE(s.ReadRobotsTxt);
    EXPECT_EQ(s.ProxyServer(), "proxy.local:8080");
    EXPECT_EQ(s.SecurityFlagsOpt, 2);
    EXPECT_FALSE(s.AdvRptShowOtherFiles);

    // The dialog shows what it saved.
    o = Open();
    EXPECT_EQ(o->values.PasswordWeb, " web pass ");
    EXPECT_EQ(o->values.EditPass, "proxy pass ");
    EXPECT_EQ(o->values.timeoutSpinEdit, 33);
    EXPECT_FALSE(o->values.cbShow[14]);
}

TEST_F(OptionsTest, OldScrambledPasswordsAreShownInPlainText) {
    Store(kGlobal, {{"PasswordWeb", plat::ScramblePassword("old secret")}, {"ProxyPass", plat::ScramblePassword("px")}});
    auto o = Open();
    EXPECT_EQ(o->values.PasswordWeb, "old secret");
    EXPECT_EQ(o->values.EditPass, "px");
}

TEST_F(OptionsTest, WithAProjectEveryValueGoesToItsKeyAndMissingOnesShowDefaults) {
    Store(kGlobal, {{"TimeOut", "5"}, {"treatasdir", "1"}});
    auto o = Open("  Site A ");
    EXPECT_EQ(o->Caption, "Project Options - Site A");
    EXPECT_EQ(o->values.timeoutSpinEdit, 60);
    EXPECT_FALSE(o->values.cbtreatasdir);
    o->values.timeoutSpinEdit = 120;
    ASSERT_TRUE(o->SaveOptions());
    EXPECT_EQ(Read(kProject, "timeout"), "120");
    EXPECT_EQ(Read(kGlobal, "TimeOut"), "5");
    EXPECT_EQ(ValueNames(kGlobal).size(), 2u);

    EXPECT_EQ(Open()->Caption, "Options");
}

TEST_F(OptionsTest, AFailedSaveWritesNothingAndKeepsTheDialogOpen) {
    auto o = Open();
    o->values.timeoutSpinEdit = 99;
    o->values.PasswordWeb = "secret";
    // No key for the passwords can be had: nothing at all is written.
    std::filesystem::create_directories(dir.file("QNBK/credentials.key"));
    EXPECT_FALSE(o->btnOKClick());
    EXPECT_EQ(prompts.LastText(), "Could not save the options.");
    EXPECT_EQ(Read(kGlobal, "timeout"), "<missing>");
    EXPECT_EQ(Read(kGlobal, "PasswordWeb"), "<missing>");

    // The settings file cannot be read or written.
    std::filesystem::remove_all(dir.file("QNBK"));
    std::filesystem::create_directories(dir.file("QNBK/registry"));
    o->values.PasswordWeb.clear();
    EXPECT_FALSE(o->btnOKClick());
    EXPECT_EQ(prompts.LastText(), "Could not save the options.");
    // Loading from it reads nothing and keeps what the controls show.
    EXPECT_FALSE(o->LoadOptions());
    EXPECT_EQ(o->values.timeoutSpinEdit, 99);
}

TEST_F(OptionsTest, TheExclusionListIsSavedOnlyByItsOwnButtonWithItsBytes) {
    const std::string bytes = "/private/\n/caf\xE9/\r\n/cgi-bin/";
    dir.write("app/Lists/robotexclude.lls", bytes);
    auto o = Open();
    EXPECT_EQ(o->values.MemoExclusions, "/private/\n/caf\xC3\xA9/\n/cgi-bin/");
    o->values.RadioGroup2 = 1;
    EXPECT_FALSE(o->ExclusionControlsEnabled());
    o->values.RadioGroup2 = 2;
    EXPECT_TRUE(o->ExclusionControlsEnabled());

    o->values.MemoExclusions += "\n/tmp/";
    ASSERT_TRUE(o->SaveOptions());
    EXPECT_EQ(dir.read("app/Lists/robotexclude.lls"), bytes);

    ASSERT_TRUE(o->btnSDefaultsClick());
    EXPECT_EQ(prompts.LastText(), "Exclusions list saved successfully.");
    EXPECT_EQ(dir.read("app/Lists/robotexclude.lls"), bytes + "\n/tmp/");

    // A missing list shows an empty memo, and the first Save creates it owner-only.
    std::filesystem::remove(appFolder + "Lists/robotexclude.lls");
    o = Open();
    EXPECT_EQ(o->values.MemoExclusions, "");
    o->values.MemoExclusions = "/a/\n/b/";
    ASSERT_TRUE(o->btnSDefaultsClick());
    EXPECT_EQ(dir.read("app/Lists/robotexclude.lls"), "/a/\r\n/b/");
    EXPECT_EQ(std::filesystem::status(appFolder + "Lists/robotexclude.lls").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(OptionsTest, AnExclusionListThatCannotBeWrittenShowsItsPathAndCause) {
    auto o = Open();
    std::filesystem::create_directories(appFolder + "Lists/robotexclude.lls");
    o->values.MemoExclusions = "/x/";
    EXPECT_FALSE(o->btnSDefaultsClick());
    const std::string text = prompts.LastText();
    EXPECT_EQ(text.rfind("Could not save the Exclusions list.\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(appFolder + "Lists/robotexclude.lls"), std::string::npos) << text;
    EXPECT_EQ(prompts.shown().back().type, plat::TMsgDlgType::mtError);
    EXPECT_EQ(o->values.MemoExclusions, "/x/");
}

TEST_F(OptionsTest, TheTemplatePickerStartsAtTheFileOrInTemplates) {
    auto o = Open();
    prompts.AnswerFile(std::nullopt);
    EXPECT_FALSE(o->deteditButtonClick());
    const plat::TFileDialog& first = prompts.shown().back().dialog;
    EXPECT_EQ(first.Title, "Select HTML Template File");
    EXPECT_EQ(first.Filter, "HTML Files|*.htm;*,html|All Files|*.*");
    EXPECT_EQ(first.DefaultExt, "htm");
    EXPECT_TRUE(first.FileMustExist);
    EXPECT_TRUE(first.PathMustExist);
    EXPECT_EQ(first.InitialDir, appFolder + "Templates/");
    EXPECT_EQ(first.FileName, "");
    EXPECT_EQ(o->values.detedit, "");

    o->values.detedit = " /srv/tpl/report.htm ";
    prompts.AnswerFile(std::string("/srv/tpl/other.htm"));
    EXPECT_TRUE(o->deteditButtonClick());
    const plat::TFileDialog& second = prompts.shown().back().dialog;
    EXPECT_EQ(second.InitialDir, "/srv/tpl/");
    EXPECT_EQ(second.FileName, "/srv/tpl/report.htm");
    EXPECT_EQ(o->values.detedit, "/srv/tpl/other.htm");
}

}  // namespace
