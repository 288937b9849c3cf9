#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/scansettings.h"
#include "crawl/webdm.h"
#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/tempdir.h"

using prowl::ScanSettings;
using prowl::TWindowSettings;
using testsupport::TempDir;

namespace {

// Ends in a backslash, so a project key is formed by appending "Projects\" and the project name.
const std::string kGlobal = "\\SOFTWARE\\QNBK\\Prowlix\\";

class ScanSettingsTest : public ::testing::Test {
protected:
    // Must stay the first member: the two paths and tdb below are initialized from it in
    // declaration order.
    TempDir dir;
    std::string appFolder = dir.path() + "/app/";
    // The same place under the temporary folder that XDG_CONFIG_HOME points to, but handed to
    // TRegistry explicitly by the tests here.
    std::string regFile = dir.file("QNBK/registry");
    prowl::Tdb tdb{appFolder};

    // The variable is not restored afterwards; the next test's SetUp overwrites it with its own
    // folder.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }

    // Creates the key if needed and adds or overwrites the given values, leaving other values in
    // the key alone. ASSERT_TRUE needs a void function, and on failure it leaves this helper only,
    // not the calling test.
    void Store(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
        plat::TRegistry reg(regFile);
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto& [name, value] : values) reg.WriteString(name, value);
        reg.CloseKey();
    }
    // An empty project name loads the global key. The result is passed on so that tests can tell a
    // failed open from a load that merely found few values.
    bool Load(ScanSettings& s, const std::string& project = "") {
        plat::TRegistry reg(regFile);
        return s.LoadCrawlSettings(reg, tdb, project);
    }
    // Gives the names in the order in which they were first written, which the saving tests
    // compare exactly. A key that cannot be opened and a key without values both give an empty
    // list.
    std::vector<std::string> ValueNames(const std::string& key) {
        plat::TRegistry reg(regFile);
        if (!reg.OpenKeyReadOnly(key)) return {};
        plat::TStringList names;
        reg.GetValueNames(names);
        return names.ToVector();
    }
    // The two marker texts keep an absent key or value apart from a value stored as empty text,
    // which matters for the emptied proxy password.
    std::string Read(const std::string& key, const std::string& name) {
        plat::TRegistry reg(regFile);
        if (!reg.OpenKeyReadOnly(key)) return "<no key>";
        return reg.ValueExists(name) ? reg.ReadString(name) : "<missing>";
    }
};

}  // namespace

// One table covers the conversion rules: each row stores at most one text, loads it and compares
// one member or derived pair as text.
TEST_F(ScanSettingsTest, StoredTextsGiveTheirInMemoryValues) {
    using Get = std::function<std::string(const ScanSettings&)>;
    // Takes a pointer to member, so a row names the field it checks and the getter can be applied
    // to whichever object is loaded later.
    auto flag = [](bool ScanSettings::*f) -> Get {
        return [f](const ScanSettings& s) { return std::string(s.*f ? "on" : "off"); };
    };
    auto num = [](int ScanSettings::*f) -> Get {
        return [f](const ScanSettings& s) { return std::to_string(s.*f); };
    };
    // The derived scope flags as two digits: stay on host / in start folder, all / start folder.
    const Get crawlScope = [](const ScanSettings& s) {
        // A bool goes through to_string as 0 or 1, so "10" means stay on the host but not in the
        // start folder.
        return std::to_string(s.StayOnSite()) + std::to_string(s.StayInStartDir());
    };
    const Get returnedScope = [](const ScanSettings& s) {
        return std::to_string(s.ReportAllUrls()) + std::to_string(s.ReturnedScopeStartDir());
    };
    struct Case {
        const char* name;
        // The null case differs from an empty text: SecurityFlagsOpt stored as "" reads as 0,
        // while an absent TimeOut gives 60.
        const char* stored;  // nullptr: no such value
        Get get;
        std::string expected;
    };
    // Flags are on for "1" with or without blanks around it, and off for "2" or "yes". Numbers
    // fall back when they do not parse: TimeOut "abc" gives 60, but "-5" is taken as it stands,
    // whereas Performance "-3" is raised to 0. Scope codes outside the known ones act like the
    // widest scope: CrawlerSetting 7 gives "00" and ReturnedURLSetting 9 gives "10", the same as
    // no value. User and proxy names lose outer blanks, the user agent keeps them.
    const Case cases[] = {
        {"treatasdir", "1", flag(&ScanSettings::treatasdir), "on"},
        {"treatasdir", " 1 ", flag(&ScanSettings::treatasdir), "on"},
        {"treatasdir", "yes", flag(&ScanSettings::treatasdir), "off"},
        {"treatasdir", "2", flag(&ScanSettings::treatasdir), "off"},
        {"treatasdir", nullptr, flag(&ScanSettings::treatasdir), "off"},
        {"ValBookmarks", "1", flag(&ScanSettings::ValBookmarks), "on"},
        {"CrawlExcDyn", "1", flag(&ScanSettings::CrawlExcDyn), "on"},
        {"AdvRptShowOtherFiles", "0", flag(&ScanSettings::AdvRptShowOtherFiles), "off"},
        {"AdvRptShowOtherFiles", nullptr, flag(&ScanSettings::AdvRptShowOtherFiles), "on"},
        {"AdvRptShowPDFFiles", "x", flag(&ScanSettings::AdvRptShowPDFFiles), "off"},
        {"TimeOut", nullptr, num(&ScanSettings::TimeOut), "60"},
        {"TimeOut", "abc", num(&ScanSettings::TimeOut), "60"},
        {"TimeOut", " 30 ", num(&ScanSettings::TimeOut), "30"},
        {"TimeOut", "-5", num(&ScanSettings::TimeOut), "-5"},
        {"timeout", "15", num(&ScanSettings::TimeOut), "15"},  // one value, any letter case
        {"retries", nullptr, num(&ScanSettings::retries), "3"},
        {"ProxyPort", nullptr, num(&ScanSettings::ProxyPort), "80"},
        {"ProxyPort", "8080", num(&ScanSettings::ProxyPort), "8080"},
        {"SecurityFlagsOpt", "63", num(&ScanSettings::SecurityFlagsOpt), "63"},
        {"SecurityFlagsOpt", "", num(&ScanSettings::SecurityFlagsOpt), "0"},
        {"RptGroupResultsOpt", "4", num(&ScanSettings::RptGroupResultsOpt), "4"},
        {"ExclusionOption", "1", flag(&ScanSettings::ReadRobotsTxt), "on"},
        {"performance", "25", num(&ScanSettings::performance), "25"},
        {"Performance", "-3", num(&ScanSettings::performance), "0"},
        {"performance", "abc", num(&ScanSettings::performance), "10"},  // as if not stored
        {"performance", nullptr, num(&ScanSettings::performance), "10"},
        {"UserWeb", "  bob  ", [](const ScanSettings& s) { return s.UserWeb; }, "bob"},
        {"ProxyIP", " proxy ", [](const ScanSettings& s) { return s.ProxyIP; }, "proxy"},
        {"UserAgent", " Bot ", [](const ScanSettings& s) { return s.UserAgent; }, " Bot "},
        {"UserAgent", "Default", [](const ScanSettings& s) { return s.ResolvedUserAgent; },
         "QBRK - VTQ Scanner"},
        {"CrawlerSetting", "7", crawlScope, "00"},
        {"CrawlerSetting", "2", crawlScope, "11"},
        {"CrawlerSetting", "1", crawlScope, "10"},
        {"ReturnedURLSetting", nullptr, returnedScope, "10"},
        {"ReturnedURLSetting", "9", returnedScope, "10"},
        {"ReturnedURLSetting", "2", returnedScope, "01"},
        {"ReturnedURLSetting", "1", returnedScope, "00"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.stored ? c.stored : "<missing>"));
        // A key of its own for each row (case0, case1 and so on) keeps a value stored by one row
        // from being seen by the next.
        const std::string project = "case" + std::to_string(n++);
        // For a null row nothing is stored, so the project key does not exist yet; loading must
        // still report success and supply the defaults.
        if (c.stored) Store(prowl::ProjectKey(project), {{c.name, c.stored}});
        ScanSettings s;
        s.AdvRptShowOtherFiles = false;  // a missing show value turns it on again
        EXPECT_TRUE(Load(s, project));
        EXPECT_EQ(c.get(s), c.expected);
    }
}

// Separates three treatments of an absent value: kept as it was, reset to zero, and switched on.
// The members are preset to values other than the defaults so that the difference shows.
TEST_F(ScanSettingsTest, ValuesOnlyReadWhenPresentKeepWhatTheyHeld) {
    // Any one value will do here; it also proves that the load really read this key.
    Store(kGlobal, {{"TimeOut", "5"}});
    ScanSettings s;
    s.performance = 33;
    s.RptGroupResultsOpt = 3;
    s.AdvRptStatusFilterOpt = 2;
    s.AdvRptShowZIPFiles = false;
    ASSERT_TRUE(Load(s));
    // 33 survives, neither replaced by the default 10 nor set to 0.
    EXPECT_EQ(s.performance, 33);
    EXPECT_EQ(s.RptGroupResultsOpt, 3);
    EXPECT_EQ(s.AdvRptStatusFilterOpt, 0);  // the status filter is reset before it is read
    EXPECT_TRUE(s.AdvRptShowZIPFiles);
    EXPECT_EQ(s.TimeOut, 5);
}

// The bad number comes first in the key, so a reader that gave up on it would miss the three
// values behind it.
TEST_F(ScanSettingsTest, MalformedPerformanceDoesNotStopTheReading) {
    Store(kGlobal, {{"performance", "abc"}, {"RptTemplate", " t.htm "}, {"TimeOut", "7"},
                    {"ProxyIP", "h"}});
    ScanSettings s;
    ASSERT_TRUE(Load(s));
    // The member's initial value in a new ScanSettings, kept because the text counts as absent.
    EXPECT_EQ(s.performance, 10);
    EXPECT_EQ(s.RptTemplate, "t.htm");
    EXPECT_EQ(s.TimeOut, 7);
    // No port is stored, so the default 80 is joined to the host.
    EXPECT_EQ(s.ProxyServer(), "h:80");
}

// Value names and key paths are matched without regard to letter case. Writing under another
// spelling must replace the value, not add a second one.
TEST_F(ScanSettingsTest, TimeOutWrittenIsTimeoutReadBack) {
    Store(kGlobal, {{"TimeOut", "42"}});
    Store(kGlobal, {{"timeout", "43"}});
    // The spelling of the first write stays, although the second write used "timeout".
    EXPECT_EQ(ValueNames(kGlobal), std::vector<std::string>{"TimeOut"});
    // The path differs in case and has no trailing backslash, yet reaches the same key.
    EXPECT_EQ(Read("\\software\\qnbk\\PROWLIX", "TIMEOUT"), "43");
    ScanSettings s;
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(s.TimeOut, 43);
}

// Passwords may be stored in two forms, the scrambled one and the protected one that
// RegWritePassword produces, and loading has to understand both. Unlike user names they are not
// trimmed, hence the blanks and the tab.
TEST_F(ScanSettingsTest, ScrambledAndProtectedPasswordsReadAsPlainUntrimmedText) {
    Store(kGlobal, {{"PasswordWeb", plat::ScramblePassword(" web pw ")},
                    {"ProxyPass", plat::ScramblePassword("proxy\tpw")},
                    {"UserWeb", "u"}});
    ScanSettings s;
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(s.PasswordWeb, " web pw ");
    EXPECT_EQ(s.ProxyPass, "proxy\tpw");

    {
        plat::TRegistry reg(regFile);
        ASSERT_TRUE(reg.OpenKey(kGlobal, true));
        // Takes no key argument and writes to the key opened just before, so OpenKey has to come
        // first.
        prowl::RegWritePassword(reg, tdb, "PasswordWeb", " new ");
        // An empty password is stored as empty text and not in protected form, as the raw read
        // below shows.
        prowl::RegWritePassword(reg, tdb, "ProxyPass", "");
    }
    const std::string stored = Read(kGlobal, "PasswordWeb");
    EXPECT_TRUE(plat::IsProtectedPassword(stored)) << stored;
    // The plain password must not appear anywhere in the stored text.
    EXPECT_EQ(stored.find("new"), std::string::npos);
    EXPECT_EQ(Read(kGlobal, "ProxyPass"), "");
    // Reuses the loaded object, so the empty proxy password has to replace the earlier one instead
    // of being skipped.
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(s.PasswordWeb, " new ");
    EXPECT_EQ(s.ProxyPass, "");
}

// The stored switch counts only together with a regular file. An absent file, an empty name and a
// folder each turn it off, although the stored switch is "1" in all four passes.
TEST_F(ScanSettingsTest, TemplatesNeedAnExistingTemplateFile) {
    const std::string tpl = dir.write("t.htm", "<html></html>");
    struct Case {
        std::string file;
        bool on;
    };
    for (const Case& c : {Case{tpl, true}, Case{dir.file("missing.htm"), false}, Case{"", false},
                          Case{dir.path(), false}}) {
        // Overwrites the same two values in each pass, so the file name is the one thing that
        // changes.
        Store(kGlobal, {{"UseTemplates", "1"}, {"RptTemplate", c.file}});
        ScanSettings s;
        ASSERT_TRUE(Load(s));
        EXPECT_EQ(s.UseTemplates, c.on) << c.file;
    }
}

TEST_F(ScanSettingsTest, ProxyAddressNeedsAHost) {
    // A port alone gives no address: the result is empty and not ":3128".
    Store(kGlobal, {{"ProxyIP", ""}, {"ProxyPort", "3128"}});
    ScanSettings s;
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(s.ProxyServer(), "");
    Store(kGlobal, {{"ProxyIP", " proxy.example "}, {"ProxyPort", "8080"}, {"ProxyUser", " me "}});
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(s.ProxyServer(), "proxy.example:8080");
    EXPECT_EQ(s.ProxyUser, "me");
}

// The three options treat the list differently: 1 leaves it untouched and turns on robots.txt, 2
// replaces it with the lines of the list file, 0 empties it. One settings object runs through the
// steps, so their order matters.
TEST_F(ScanSettingsTest, ExclusionOptionPicksTheExclusionList) {
    ScanSettings s;
    // Seeds an entry so that a kept list can be told from an emptied one.
    s.ExclusionList.Add("/old/");
    Store(kGlobal, {{"ExclusionOption", "1"}});
    ASSERT_TRUE(Load(s));
    EXPECT_TRUE(s.ReadRobotsTxt);
    EXPECT_EQ(s.ExclusionList.ToVector(), std::vector<std::string>{"/old/"});

    Store(kGlobal, {{"ExclusionOption", "2"}});
    ASSERT_TRUE(Load(s));
    EXPECT_FALSE(s.ReadRobotsTxt);
    EXPECT_TRUE(s.ExclusionList.Empty());  // no list file

    dir.write("app/Lists/robotexclude.lls", "/cgi-bin/\r\n/private/\r\n");
    // Added again after the list was emptied, to show that the file's lines replace old entries
    // and are not appended to them.
    s.ExclusionList.Add("/old/");
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(s.ExclusionList.ToVector(), (std::vector<std::string>{"/cgi-bin/", "/private/"}));

    // The list file still exists at this point, so the empty list comes from the option itself.
    Store(kGlobal, {{"ExclusionOption", "0"}});
    ASSERT_TRUE(Load(s));
    EXPECT_TRUE(s.ExclusionList.Empty());
}

TEST_F(ScanSettingsTest, ProjectValuesComeFromTheTrimmedProjectKey) {
    Store(kGlobal, {{"TimeOut", "1"}});
    // The key path is spelled out and not taken from ProjectKey, which pins the layout of the
    // registry as well.
    Store(kGlobal + "Projects\\MyProj", {{"TimeOut", "2"}, {"CrawlerSetting", "1"}});
    ScanSettings s;
    ASSERT_TRUE(Load(s, "  MyProj "));
    EXPECT_EQ(s.TimeOut, 2);
    EXPECT_TRUE(s.StayOnSite());
    // Reloading the global key into the same object must clear the scope taken from the project:
    // no CrawlerSetting is stored globally, so StayOnSite goes back to false.
    ASSERT_TRUE(Load(s));
    EXPECT_EQ(s.TimeOut, 1);
    EXPECT_FALSE(s.StayOnSite());
}

TEST_F(ScanSettingsTest, KeyThatCannotBeOpenedLeavesTheValues) {
    ScanSettings s;
    s.TimeOut = 99;
    s.treatasdir = true;
    // A project name with a forward slash gives a key that cannot be opened.
    EXPECT_FALSE(Load(s, "bad/name"));
    EXPECT_EQ(s.TimeOut, 99);
    EXPECT_FALSE(s.treatasdir);  // the reset before opening happens anyway

    // The hex escape ends at the g, which is no hex digit; a following letter from a to f would
    // become part of it.
    dir.write("QNBK/registry", "\x01garbage that is no registry file\n");
    EXPECT_FALSE(Load(s));
    EXPECT_EQ(s.TimeOut, 99);
}

TEST_F(ScanSettingsTest, ReportFilterFollowsTheCategoryCodes) {
    Store(kGlobal, {{"AdvRptShowWordDocuments", "0"}, {"AdvRptShowOtherFiles", "0"},
                    {"AdvRptShowBookmarks", "0"}});
    ScanSettings s;
    ASSERT_TRUE(Load(s));
    // Runs past both ends of the code range. With the three switches off, codes 1, 3, 6 and 12 are
    // hidden, as are codes below 0 and from 16 up; the other twelve are shown.
    for (int code = -1; code <= 17; ++code) {
        const bool hidden = code == 12 || code == 6 || code == 1 || code == 3 || code < 0 ||
                            code >= 16;
        EXPECT_EQ(s.ShowsCategory(code), !hidden) << code;
    }
}

// ---------------------------------------------------------------- window values

TEST_F(ScanSettingsTest, WindowSettingsReadIntoTheStruct) {
    Store(kGlobal, {{"SaveSettingsOnClose", "1"}, {"performance", "20"}, {"DefaultRN", "1"},
                    {"BuildFolderTree", "0"}, {"EnableLogging", "1"}, {"lasturl", " http://h/ "},
                    {"levels", "0"}, {"threads", "12"}, {"UseAuthForm", "1"}, {"xMainWS", "0"},
                    {"xMainT", "10"}, {"xMainL", "20"}, {"xMainW", "800"}});
    TWindowSettings ws;
    ws.xMainH = 377;  // the window's own height stays without a stored one
    ScanSettings s;
    // The lambda limits the registry object to this one call, so it is gone before the checks.
    ASSERT_TRUE([&] { plat::TRegistry reg(regFile); return prowl::LoadWindowSettings(reg, ws, s); }());
    EXPECT_TRUE(ws.SaveSettingsOnClose);
    EXPECT_TRUE(ws.ShowToolBar);  // missing: stays visible
    // The pause goes into ScanSettings although it is read along with the window values.
    EXPECT_EQ(s.performance, 20);
    EXPECT_TRUE(ws.DefaultRN);
    EXPECT_FALSE(ws.BuildFolderTree);
    EXPECT_TRUE(ws.EnableLogging);
    EXPECT_EQ(ws.lasturl, "http://h/");
    // The stored 0 is raised to 1, and the 12 threads below are lowered to 9.
    EXPECT_EQ(ws.LevelsInRange(), 1);
    EXPECT_EQ(ws.ThreadsInRange(), 9);
    EXPECT_TRUE(ws.UseAuthForm);
    EXPECT_EQ(ws.xMainT, 10);
    EXPECT_EQ(ws.xMainL, 20);
    EXPECT_EQ(ws.xMainW, 800);
    EXPECT_EQ(ws.xMainH, 377);
}

TEST_F(ScanSettingsTest, WindowSettingsDefaultsAndAMaximizedWindow) {
    Store(kGlobal, {{"ShowToolBar", "0"}, {"xMainWS", "2"}, {"xMainT", "10"},
                    {"performance", "x"}, {"levels", "4"}});
    TWindowSettings ws;
    ws.xMainT = 5;
    // Preset to show the contrast with the bounds: an absent thread count becomes 6 and does not
    // keep the 3.
    ws.threads = 3;
    ScanSettings s;
    plat::TRegistry reg(regFile);
    ASSERT_TRUE(prowl::LoadWindowSettings(reg, ws, s));
    EXPECT_FALSE(ws.ShowToolBar);
    EXPECT_FALSE(ws.SaveSettingsOnClose);
    EXPECT_TRUE(ws.Maximized());
    EXPECT_EQ(ws.xMainT, 5);       // bounds are not applied to a maximized window
    EXPECT_EQ(s.performance, 10);  // a malformed pause counts as not stored
    EXPECT_EQ(ws.levels, 4);       // and the values after it are still read
    EXPECT_EQ(ws.threads, 6);
}

// With the check mark off, closing stores "0" for the flag itself and drops the rest, including
// levels and the URL set here. The project key is not even created.
TEST_F(ScanSettingsTest, ClosingWithoutTheCheckMarkWritesOnlyThatFlag) {
    TWindowSettings ws;
    ws.SaveSettingsOnClose = false;
    ws.levels = 3;
    ws.lasturl = "http://h/";
    plat::TRegistry reg(regFile);
    EXPECT_TRUE(prowl::SaveSettingsOnExit(reg, ws, "Proj"));
    // Closes the key before other registry objects look at the file; the object remains usable for
    // KeyExists below.
    reg.CloseKey();
    EXPECT_EQ(ValueNames(kGlobal), std::vector<std::string>{"SaveSettingsOnClose"});
    EXPECT_EQ(Read(kGlobal, "SaveSettingsOnClose"), "0");
    EXPECT_FALSE(reg.KeyExists(kGlobal + "Projects\\Proj"));
}

// Window layout goes to the global key, while the start values go to the project key when a
// project is named.
TEST_F(ScanSettingsTest, ClosingWithAProjectSplitsWindowAndStartupValues) {
    // Stored beforehand with a small "on", so the later write has to reuse this value and its
    // spelling.
    Store(kGlobal, {{"SaveSettingsonClose", "0"}});
    TWindowSettings ws;
    ws.SaveSettingsOnClose = true;
    ws.ShowToolBar = false;
    // Maximized: width, height and state are written, but top and left are left out of the
    // expected names.
    ws.xMainWS = 2;
    ws.xMainT = 1;
    ws.xMainL = 2;
    ws.xMainW = 1024;
    ws.xMainH = 700;
    ws.EnableLogging = true;
    ws.levels = 3;
    ws.threads = 9;
    ws.lasturl = "  http://h/start  ";
    ws.UseAuthForm = true;
    {
        plat::TRegistry reg(regFile);
        EXPECT_TRUE(prowl::SaveSettingsOnExit(reg, ws, " Proj "));
    }
    // The flag is first because it existed before; the others follow in the order of writing.
    EXPECT_EQ(ValueNames(kGlobal), (std::vector<std::string>{"SaveSettingsonClose", "ShowToolBar",
                                                             "xMainW", "xMainH", "xMainWS"}));
    EXPECT_EQ(Read(kGlobal, "SaveSettingsOnClose"), "1");
    EXPECT_EQ(Read(kGlobal, "ShowToolBar"), "0");
    EXPECT_EQ(Read(kGlobal, "xMainW"), "1024");
    EXPECT_EQ(Read(kGlobal, "xMainWS"), "2");
    const std::string project = kGlobal + "Projects\\Proj";
    EXPECT_EQ(ValueNames(project),
              (std::vector<std::string>{"EnableLogging", "levels", "threads", "lasturl",
                                        "UseAuthForm"}));
    EXPECT_EQ(Read(project, "lasturl"), "http://h/start");
    EXPECT_EQ(Read(project, "threads"), "9");

    // Not maximized: the position is written too, and without a project all goes global.
    ws.xMainWS = 0;
    {
        plat::TRegistry reg(regFile);
        // The same object without a project: start values that went to the project key before now
        // land beside the window values.
        EXPECT_TRUE(prowl::SaveSettingsOnExit(reg, ws, ""));
    }
    EXPECT_EQ(Read(kGlobal, "xMainT"), "1");
    EXPECT_EQ(Read(kGlobal, "xMainL"), "2");
    EXPECT_EQ(Read(kGlobal, "levels"), "3");
    EXPECT_EQ(Read(kGlobal, "lasturl"), "http://h/start");
}

TEST_F(ScanSettingsTest, ClosingReportsAFailedWrite) {
    // A registry file that cannot be parsed makes the write fail, and the caller learns of it
    // through the result.
    dir.write("QNBK/registry", "\x01garbage that is no registry file\n");
    TWindowSettings ws;
    plat::TRegistry reg(regFile);
    EXPECT_FALSE(prowl::SaveSettingsOnExit(reg, ws, ""));
}

TEST_F(ScanSettingsTest, SaveNowWritesTheStartupValues) {
    TWindowSettings ws;
    ws.DefaultRN = true;
    ws.BuildFolderTree = true;
    ws.levels = 2;
    ws.threads = 4;
    ws.lasturl = " http://h/p ";
    plat::TRegistry reg(regFile);
    EXPECT_EQ(prowl::SaveSettingsNow(reg, ws, "P1").text, "Project Settings Updated!");
    const std::string project = kGlobal + "Projects\\P1";
    EXPECT_EQ(ValueNames(project),
              (std::vector<std::string>{"DefaultRn", "BuildFolderTree", "EnableLogging", "levels",
                                        "threads", "ProjectUrl", "UseAuthForm"}));
    EXPECT_EQ(Read(project, "ProjectUrl"), "http://h/p");
    EXPECT_EQ(Read(project, "DefaultRN"), "1");

    EXPECT_EQ(prowl::SaveSettingsNow(reg, ws, "").text, "Settings Updated!");
    EXPECT_EQ(Read(kGlobal, "lasturl"), "http://h/p");
    EXPECT_EQ(Read(kGlobal, "ProjectUrl"), "<missing>");
    EXPECT_EQ(Read(kGlobal, "levels"), "2");

    EXPECT_TRUE(prowl::SaveSettingsNow(reg, ws, "").written);
}

TEST_F(ScanSettingsTest, SaveNowTellsOfSuccessOnlyWhenTheFileWasWritten) {
    TWindowSettings ws;
    {
        plat::TRegistry reg(regFile);
        const prowl::TSaveNowResult r = prowl::SaveSettingsNow(reg, ws, "bad/name");
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.text.rfind("Unable to save the settings to " + regFile + "\r\n", 0), 0u) << r.text;
    }
    std::filesystem::create_directories(std::filesystem::path(regFile).parent_path());
    plat::WriteFileAtomic(regFile, "damaged\n");
    plat::TRegistry reg(regFile);
    const prowl::TSaveNowResult r = prowl::SaveSettingsNow(reg, ws, "");
    EXPECT_FALSE(r.written);
    EXPECT_NE(r.text.find("damaged (line 1)"), std::string::npos) << r.text;
    EXPECT_EQ(plat::ReadFileBytes(regFile), "damaged\n");
}
