#include "platform/credentials.h"
#include "tests/updater/updater_fixture.h"
#include "updater/proxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace rivmend;
using ::testing::HasSubstr;

namespace {

class ProxySettingsTest : public testsupport::UpdaterTest {
protected:
    TSettings Dialog(bool lastPassive = false) {
        return TSettings(prompts, THelp{app.file("rivmend-help.html"), nullptr}, lastPassive);
    }
};

TEST_F(ProxySettingsTest, RoundTripWithTheProtectedPassword) {
    TSettings s = Dialog();
    s.FormCreate();
    EXPECT_EQ(s.Edit1, "");
    EXPECT_FALSE(s.checkpassive);
    s.Edit1 = " proxy.local:3128 ";  // stored as typed
    s.Edit2 = "me";
    s.PasswordEdited("s3cret");
    s.checkpassive = true;
    EXPECT_TRUE(s.BtnAcceptClick());
    EXPECT_TRUE(prompts.Texts().empty());

    EXPECT_EQ(Stored("pxa"), " proxy.local:3128 ");
    EXPECT_EQ(Stored("pxu"), "me");
    EXPECT_EQ(Stored("Passive"), "1");
    std::string pxp = Stored("pxp");
    EXPECT_TRUE(plat::IsProtectedPassword(pxp));
    EXPECT_EQ(pxp.find("s3cret"), std::string::npos);
    std::string raw = config.read("QNBK/registry");
    EXPECT_EQ(raw.find("s3cret"), std::string::npos);

    TSettings again = Dialog();
    again.FormCreate();
    EXPECT_EQ(again.Edit1, " proxy.local:3128 ");
    EXPECT_EQ(again.Edit3, "s3cret");
    EXPECT_TRUE(again.checkpassive);
    // What the wizard's connections will use.
    auto w = Start();
    EXPECT_EQ(w->Proxy().pxp, "s3cret");
    EXPECT_TRUE(w->Proxy().Passive);

    again.checkpassive = false;
    again.BtnAcceptClick();
    EXPECT_EQ(Stored("Passive"), "0");
}

TEST_F(ProxySettingsTest, OkWithoutTouchingThePasswordKeepsIt) {
    // An old scrambled value, one made by the store, and one that reads back as nothing.
    for (std::string stored : {plat::ScramblePassword("old pass"), plat::EncodePassword("new pass"),
                               std::string("$qp1$garbage")}) {
        Store({{"pxa", "p"}, {"pxp", stored}});
        TSettings s = Dialog();
        s.FormCreate();
        EXPECT_EQ(s.Edit3, plat::DecodePassword(stored));
        s.Edit1 = "other";
        s.BtnAcceptClick();
        EXPECT_EQ(Stored("pxp"), stored);
        EXPECT_EQ(Stored("pxa"), "other");
        EXPECT_EQ(Start()->Proxy().pxp, plat::DecodePassword(stored));
    }
}

TEST_F(ProxySettingsTest, AnEditedEmptyPasswordIsStoredEmpty) {
    Store({{"pxp", plat::EncodePassword("gone")}});
    TSettings s = Dialog();
    s.FormCreate();
    s.PasswordEdited("");
    s.BtnAcceptClick();
    EXPECT_EQ(Stored("pxp"), "");
}

TEST_F(ProxySettingsTest, CancelLeavesTheValuesAndTheWizardReadsThemAgain) {
    Store({{"pxa", "a"}, {"pxu", "u"}, {"pxp", plat::ScramblePassword("pw")}, {"Passive", "1"}});
    auto opts = Options();
    opts.showSettings = [&] {
        TSettings s = Dialog();
        s.FormCreate();
        s.Edit1 = "changed";
        s.PasswordEdited("changed");
        s.checkpassive = false;  // then Cancel: BtnAcceptClick never runs
    };
    TForm1 w(opts);
    w.FormCreate(true);
    Store({{"pxa", "b"}});  // changed behind the wizard's back
    w.BtnSettingsrenamedClick();
    EXPECT_EQ(w.Proxy().pxa, "b");
    EXPECT_EQ(w.Proxy().pxp, "pw");
    EXPECT_TRUE(w.Proxy().Passive);
    EXPECT_EQ(Stored("pxu"), "u");
}

TEST_F(ProxySettingsTest, AnUnreadableRegistryShowsEmptyFieldsAndOkSaysItCouldNotSave) {
    config.write("QNBK/registry", "not a registry\n");
    TSettings s = Dialog(/*lastPassive=*/true);
    s.FormCreate();
    EXPECT_EQ(s.Edit1, "");
    EXPECT_TRUE(s.checkpassive);
    s.Edit1 = "x";
    EXPECT_TRUE(s.BtnAcceptClick());
    ASSERT_EQ(prompts.Texts().size(), 1u);
    EXPECT_THAT(prompts.LastText(), HasSubstr("The settings could not be saved."));
    EXPECT_EQ(config.read("QNBK/registry"), "not a registry\n");
}

TEST_F(ProxySettingsTest, APasswordThatCannotBeProtectedStoresNothing) {
    Store({{"pxa", "before"}});
    std::filesystem::create_directories(config.file("QNBK/credentials.key"));  // no key can be made
    TSettings s = Dialog();
    s.FormCreate();
    s.Edit1 = "after";
    s.PasswordEdited("pw");
    s.BtnAcceptClick();
    EXPECT_THAT(prompts.LastText(), HasSubstr("The settings could not be saved."));
    EXPECT_EQ(Stored("pxa"), "before");
    EXPECT_EQ(Stored("pxp"), "<missing>");
}

TEST_F(ProxySettingsTest, HelpOpensContext2) {
    std::vector<int> contexts;
    app.write("rivmend-help.html", "<html></html>");
    TSettings s(prompts, THelp{app.file("rivmend-help.html"), [&](const std::string&, int c) {
                                   contexts.push_back(c);
                                   return true;
                               }},
                false);
    s.BtnHelpClick();
    EXPECT_EQ(contexts, std::vector<int>{2});
}

}  // namespace
