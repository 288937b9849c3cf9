// The update wizard's steps end to end against an FTP update server on 127.0.0.1: a folder per
// product under "tidewall/" with its version file and installer.
#include "updater/updatesteps.h"

#include "platform/credentials.h"
#include "platform/registry.h"
#include "tests/support/ftpserver.h"
#include "tests/updater/updater_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace rivmend;
using plat::TModalResult;
using testsupport::TempDir;
using testsupport::TestFtpOptions;
using testsupport::TestFtpServer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Row = ProductEntry;

namespace {

class UpdateServerTest : public testsupport::UpdaterTest {
protected:
    TempDir site;
    std::unique_ptr<TestFtpServer> server;
    TFtpUpdateSteps ftp;
    TForm1* current = nullptr;
    // Runs whenever a step lets the window process its messages.
    std::function<void(TForm1&)> onMessages;

    void Serve(const TestFtpOptions& options = {}, const std::string& password = "secret") {
        site.write("tidewall/.keep", "");
        server = std::make_unique<TestFtpServer>(site.path(), "tester", "secret", options);
        Store({{"UpdateServerHost", "127.0.0.1:" + std::to_string(server->Port())},
               {"UpdateServerUser", "tester"},
               {"UpdateServerPassword", plat::EncodePassword(password)}});
    }
    // An installed product whose folder on the server holds versionFile (none when empty).
    void Product(const std::string& name, const std::string& installed, const std::string& versionFile) {
        AddProduct(name, {{"version1", installed}, {"f", name}, {"p", "version.txt"}, {"productcode", "{" + name + "}"}});
        if (!versionFile.empty()) site.write("tidewall/" + name + "/version.txt", versionFile);
    }
    std::unique_ptr<TForm1> Wizard(const std::vector<std::string>& args = {}) {
        auto o = Options(false);
        o.steps = &ftp;
        o.processMessages = [this] {
            if (onMessages && current) onMessages(*current);
        };
        auto w = std::make_unique<TForm1>(o);
        current = w.get();
        w->FormCreate(true, args);
        w->WindowActivated();
        return w;
    }
    const Row* Find(const std::vector<Row>& rows, const std::string& name) {
        for (const Row& r : rows)
            if (r.Caption == name) return &r;
        return nullptr;
    }
    int Count(const std::string& prefix) {
        auto cmds = server->Commands();
        return static_cast<int>(std::count_if(cmds.begin(), cmds.end(), [&](const std::string& c) {
            return c.rfind(prefix, 0) == 0;
        }));
    }
    std::string Downloaded(const std::string& installer) { return app.file("rivmend/" + installer); }
    // The texts of the boxes shown after the first n.
    std::vector<std::string> TextsSince(size_t n) {
        auto all = prompts.Texts();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())), all.end()};
    }
};

TEST(VersionRules, PartsCompareNumerically) {
    struct {
        const char *a, *b;
        int cmp;
    } cases[] = {{"1.10", "1.9", 1}, {"2.0", "1.10", 1}, {"1.2", "1.1.5", 1}, {"2.0", "2", 0},
                 {"2.0.0", "2", 0},  {"1.0", "1.0.1", -1}, {"010", "10", 0},  {"2004.10.15.12345", "2004.10.15.12344", 1},
                 {"99999999999999999999", "9999999999", 1}, {"1..2", "1.0.2", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.cmp) << c.b << " " << c.a;
    }
    for (const char* ok : {"1", "2.1.0", "2004.10.15.12345", "1..2"}) EXPECT_TRUE(ValidVersion(ok)) << ok;
    for (const char* bad : {"", ".", "2.0 ", " 2.0", "HTML", "1.0b", "1,0", "-1"}) EXPECT_FALSE(ValidVersion(bad)) << bad;
}

TEST(VersionRules, NamesAndCodes) {
    for (const char* ok : {"setup.exe", "Setup 2.1.run", "a"}) EXPECT_TRUE(BareFileName(ok)) << ok;
    for (const char* bad : {"", "../setup", "..", "a/b", "a\\b", "x..y", "a\tb", "a\x7f"})
        EXPECT_FALSE(BareFileName(bad)) << bad;
    for (const char* ok : {"{12345678-9ABC-def0-1234-56789ABCDEF0}", "prowlscan", "lib+x-2.0"})
        EXPECT_TRUE(ValidProductCode(ok)) << ok;
    for (const char* bad : {"", "-rf", "--help", "{1234}", "a b", "Prowl", "x;rm", "{12345678-9ABC-DEF0-1234-56789ABCDEFG}"})
        EXPECT_FALSE(ValidProductCode(bad)) << bad;
}

TEST_F(UpdateServerTest, CheckMarksOnlyNewerServerVersions) {
    Serve();
    Product("Newer", "1.9", "1.10\r\nnewer-setup.run\r\n");
    Product("Equal", "2.0", "2.0\r\nequal-setup.run\r\n");
    Product("Older", "3.1", "3.0.9\r\nolder-setup.run\r\nignored\r\n");
    Product("Major", "1.10", "2.0\r\nmajor-setup.run\r\n");
    auto w = Wizard();
    w->btnNextClick();
    EXPECT_TRUE(prompts.Texts().empty()) << ::testing::PrintToString(prompts.Texts());
    EXPECT_EQ(w->Display.Page, 2);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Major+", "Newer+"));
    EXPECT_EQ(w->produpd[1][Row::siServerVersion], "1.10");
    EXPECT_EQ(w->produpd[1][Row::siInstaller], "newer-setup.run");
    EXPECT_TRUE(w->Display.BtnSettings.Enabled && w->Display.btnHelp.Enabled);
    EXPECT_FALSE(w->Display.BusyCursor);
    // Text mode: the local copy has the server's lines.
    EXPECT_EQ(app.read("wversion.txt"), "3.0.9\nolder-setup.run\nignored\n");
    EXPECT_EQ(Count("TYPE A"), 4);
}

TEST_F(UpdateServerTest, BadVersionFilesAreToldAndLeaveTheRowUnmarked) {
    Serve();
    struct {
        const char* name;
        const char* file;
        const char* message;
    } cases[] = {
        {"Bhtml", "html\r\nsetup.run\r\n", "Update File does not contains the correct information"},
        {"Cupper", "HTML\r\nsetup.run\r\n", "Server Version Exception"},
        {"Done", "9.0\r\n", "Update File does not contains the correct information"},
        {"Eempty2", "9.0\r\n\r\nx\r\n", "Update File does not contains the correct information"},
        {"Fpath", "9.0\r\n../../evil.run\r\n", "Update File does not contains the correct information"},
        {"Gsha", "9.0\r\nsetup.run\r\nsha256:abc\r\n", "Update File does not contains the correct information"},
        {"Hblank", "9.0 \r\nsetup.run\r\n", "Server Version Exception"},
    };
    for (const auto& c : cases) Product(c.name, "1.0", c.file);
    Product("Ainstalled", "1.0b", "9.0\r\nsetup.run\r\n");
    auto w = Wizard();
    w->btnNextClick();
    std::vector<std::string> expected{"Existing Version Exception"};
    for (const auto& c : cases) expected.push_back(c.message);
    EXPECT_EQ(prompts.Texts(), expected);
    for (const auto& s : prompts.shown()) EXPECT_EQ(s.type, plat::TMsgDlgType::mtError);
    // Only the product with a bad installed version is marked (it counts as 0).
    EXPECT_THAT(Names(w->produpd), ElementsAre("Ainstalled+"));
}

TEST_F(UpdateServerTest, MissingFileAndEmptyNameAndSecondProductMissing) {
    Serve();
    Product("Alpha", "1.0", "1.1\r\nalpha.run\r\n");
    Product("Beta", "1.0", "");  // no version file in its folder on the server
    site.write("tidewall/Beta/other.txt", "1.1\r\nbeta.run\r\n");
    AddProduct("Skipped", {{"version1", "1.0"}, {"f", "Skipped"}, {"p", ""}});
    auto w = Wizard();
    w->btnNextClick();
    // The FTP layer's failure, then the step's own message.
    EXPECT_THAT(prompts.Texts(), ElementsAre(StartsWith("An error has occurred. ["),
                                             "Unable to get update information for Beta"));
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+"));
    // The copy of Alpha's file was removed before Beta's transfer.
    EXPECT_FALSE(plat::FileExists(app.file("wversion.txt")));
    EXPECT_EQ(Count("RETR"), 2);
}

TEST_F(UpdateServerTest, BadLoginIsOneBoxPerProductAndSilentModeShowsNone) {
    Serve({}, "wrong");
    Product("Alpha", "1.0", "1.1\r\nalpha.run\r\n");
    Product("Beta", "1.0", "1.1\r\nbeta.run\r\n");
    {
        auto w = Wizard();
        w->btnNextClick();
        EXPECT_THAT(prompts.Texts(), ElementsAre(StartsWith("An error has occurred. ["),
                                                 "Unable to attach to update server for Alpha",
                                                 StartsWith("An error has occurred. ["),
                                                 "Unable to attach to update server for Beta"));
        EXPECT_TRUE(w->produpd.empty());
    }
    auto w = Wizard({"/s"});
    EXPECT_EQ(prompts.Texts().size(), 4u);  // nothing more
    EXPECT_EQ(w->Display.Page, 2);
    EXPECT_THAT(w->Display.LabelUpdates.Caption,
                HasSubstr("These products could not be checked for updates: Alpha, Beta."));
}

TEST_F(UpdateServerTest, PassiveAndActiveModes) {
    for (bool passive : {true, false}) {
        Serve();
        Store({{"Passive", passive ? "1" : "0"}});
        Product("Alpha", "1.0", "1.1\r\nalpha.run\r\n");
        site.write("tidewall/Alpha/alpha.run", std::string(5000, 'a'));
        auto w = Wizard();
        w->btnNextClick();
        ASSERT_THAT(Names(w->produpd), ElementsAre("Alpha+")) << passive;
        w->btnNextClick();
        ASSERT_EQ(w->Display.Page, 3) << ::testing::PrintToString(prompts.Texts());
        EXPECT_EQ(Count("EPSV") + Count("PASV"), passive ? 3 : 0);
        EXPECT_EQ(Count("EPRT") + Count("PORT"), passive ? 0 : 3);
    }
}

TEST_F(UpdateServerTest, StopDuringTheCheckEndsBeforeTheNextProduct) {
    Serve({.refuseEpsv = false, .masqueradeAddress = "", .throttleBytesPerSec = 4096});
    Product("Alpha", "1.0", "1.1\r\nalpha.run\r\n");
    Product("Beta", "1.0", "1.1\r\nbeta.run\r\n" + std::string(40000, 'x') + "\r\n");
    Product("Gamma", "1.0", "1.1\r\ngamma.run\r\n");
    onMessages = [&](TForm1& w) {
        if (w.Display.Labelchecking.Caption == "Checking for update for Beta." && ftp.getverFTP.Action() == plat::ickftpDownload &&
            !w.StopRequested)
            w.btnStop1Click();
    };
    auto t0 = std::chrono::steady_clock::now();
    auto w = Wizard();
    w->btnNextClick();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
    EXPECT_EQ(w->Display.Page, 1);
    EXPECT_THAT(prompts.Texts(), ElementsAre("Stopping download of Beta"));
    EXPECT_EQ(prompts.shown()[0].type, plat::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Find(w->produpd, "Alpha")->SubItems[Row::siUpdateMark], kUpdateMark);
    EXPECT_EQ(Find(w->produpd, "Beta")->SubItems[Row::siServerVersion], "");  // not evaluated
    EXPECT_EQ(Count("RETR"), 2);  // Gamma not tried
    EXPECT_FALSE(w->StopRequested);
}

class DownloadTest : public UpdateServerTest {
protected:
    std::string installer = std::string(300000, 'i') + "end";

    // Alpha and Beta have updates; both installers are on the server.
    std::unique_ptr<TForm1> OnPage2(const std::string& alphaExtra = "", const TestFtpOptions& options = {}) {
        Serve(options);
        Product("Alpha", "1.0", "1.1\r\nalpha.run\r\n" + alphaExtra);
        Product("Beta", "1.0", "2.0\r\nbeta.run\r\n");
        site.write("tidewall/Alpha/alpha.run", installer);
        site.write("tidewall/Beta/beta.run", "#!/bin/sh\n");
        auto w = Wizard();
        w->btnNextClick();
        EXPECT_EQ(w->Display.Page, 2);
        EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha+", "Beta+"));
        return w;
    }
    std::string Hash(const std::string& data) {
        std::string f = work.write("hash.tmp", data);
        return FileSha256(f);
    }
};

TEST_F(DownloadTest, DownloadsCheckedBySizeWithProgressInKB) {
    auto w = OnPage2();
    app.write("rivmend/alpha.run", "an older download");
    std::vector<std::string> progress;
    onMessages = [&](TForm1& wz) {
        if (wz.Display.bytesnum.Visible && !wz.Display.bytesnum.Caption.empty())
            progress.push_back(wz.Display.bytesnum.Caption + "/" + wz.Display.totalnum.Caption);
    };
    w->btnNextClick();
    EXPECT_EQ(w->Display.Page, 3);
    EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha", "Beta"));
    EXPECT_EQ(w->produpd[0][Row::siSize], "300003");
    EXPECT_EQ(app.read("rivmend/alpha.run"), installer);
    EXPECT_EQ(app.read("rivmend/beta.run"), "#!/bin/sh\n");
    EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run.part")));
    ASSERT_FALSE(progress.empty());
    EXPECT_THAT(progress, ::testing::Contains("292 KB Downloaded/292 KB Total"));
    // The questions a download records for the install.
    plat::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kUpdaterKey) + "\\Alpha"));
    EXPECT_EQ(reg.ReadString("fn"), "alpha.run");
    EXPECT_EQ(reg.ReadString("version2"), "1.1");
    EXPECT_TRUE(prompts.Texts().empty()) << ::testing::PrintToString(prompts.Texts());
    EXPECT_EQ(w->Display.Title, kWizardTitle);
    EXPECT_FALSE(w->Display.RzProgressBar1.Visible || w->Display.bytesnum.Visible);
}

TEST_F(DownloadTest, ChecksumLineMustMatch) {
    for (bool good : {true, false}) {
        std::string sha = good ? Hash(installer) : Hash("something else");
        auto w = OnPage2("sha256:" + sha + "\r\n");
        EXPECT_EQ(w->produpd[0].Sha256, sha);
        size_t before = prompts.Texts().size();
        w->btnNextClick();
        ASSERT_EQ(w->Display.Page, 3);
        if (good) {
            EXPECT_THAT(Names(w->produpd), ElementsAre("Alpha", "Beta"));
            EXPECT_EQ(prompts.Texts().size(), before);
        } else {
            EXPECT_THAT(Names(w->produpd), ElementsAre("Beta"));
            EXPECT_THAT(prompts.LastText(), StartsWith("Unable to get update file for Alpha\r\nThe file does not match"));
            EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run")));
            EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run.part")));
        }
    }
}

TEST_F(DownloadTest, FileThatChangedAfterTheListingIsRejected) {
    struct {
        std::string changedTo;
        std::vector<::testing::Matcher<std::string>> messages;
    } cases[] = {
        // Shorter than listed: the size check after the transfer.
        {installer.substr(0, 1000),
         {"Unable to get update file for Alpha\r\nThe file has 1000 bytes; the server listed 300003."}},
        // Longer: the transfer ends once it passes the listed size.
        {installer + "more",
         {"An error has occurred. [63] Error File larger than 300003 bytes", "Unable to get update file for Alpha"}},
    };
    for (const auto& c : cases) {
        auto w = OnPage2();
        size_t before = prompts.Texts().size();
        onMessages = [&](TForm1& wz) {
            if (wz.Display.Title == "Getting update for Alpha.") site.write("tidewall/Alpha/alpha.run", c.changedTo);
        };
        w->btnNextClick();
        onMessages = nullptr;
        EXPECT_THAT(TextsSince(before), ElementsAreArray(c.messages)) << c.changedTo.size();
        EXPECT_THAT(Names(w->produpd), ElementsAre("Beta"));
        EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run")));
        EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run.part")));
        // The failed row logged off before the next one logged on.
        auto cmds = server->Commands();
        auto alphaGet = std::find(cmds.begin(), cmds.end(), "SIZE alpha.run");
        auto betaLogon = std::find(alphaGet, cmds.end(), "CWD Beta");
        EXPECT_TRUE(betaLogon != cmds.end() && std::find(alphaGet, betaLogon, "QUIT") != betaLogon)
            << ::testing::PrintToString(std::vector<std::string>(alphaGet, cmds.end()));
    }
}

TEST_F(DownloadTest, ServerThatDiesMidTransferLeavesNothingToInstall) {
    auto w = OnPage2("", {.refuseEpsv = false, .masqueradeAddress = "", .throttleBytesPerSec = 100000});
    size_t before = prompts.Texts().size();
    onMessages = [&](TForm1& wz) {
        if (wz.Display.bytesnum.Caption.rfind("0 KB", 0) != 0 && !wz.Display.bytesnum.Caption.empty()) server->Stop();
    };
    auto t0 = std::chrono::steady_clock::now();
    w->btnNextClick();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
    auto texts = TextsSince(before);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_THAT(texts[0], StartsWith("An error has occurred. ["));
    EXPECT_THAT(texts, ::testing::Contains("Unable to get update file for Alpha"));
    // The server is gone, so Beta is not reached either; nothing is offered for install.
    EXPECT_EQ(prompts.LastText(), "Unable to locate update on server");
    EXPECT_EQ(w->Display.Page, 3);
    EXPECT_TRUE(w->produpd.empty());
    EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run")));
    EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run.part")));
}

TEST_F(DownloadTest, StopDuringADownloadLeavesNothingToInstall) {
    auto w = OnPage2("", {.refuseEpsv = false, .masqueradeAddress = "", .throttleBytesPerSec = 100000});
    onMessages = [&](TForm1& wz) {
        if (wz.Display.bytesnum.Caption.rfind("0 KB", 0) != 0 && !wz.Display.bytesnum.Caption.empty() && !wz.StopRequested)
            wz.btnStop2Click();
    };
    auto t0 = std::chrono::steady_clock::now();
    size_t before = prompts.Texts().size();
    w->btnNextClick();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(w->Display.Page, 2);
    ASSERT_EQ(prompts.Texts().size(), before + 1);
    EXPECT_EQ(prompts.LastText(), "Download cancelled at user request.");
    for (const Row& r : w->produpd) EXPECT_EQ(r[Row::siDownloadMark], "") << r.Caption;
    EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run")));
    EXPECT_FALSE(plat::FileExists(Downloaded("alpha.run.part")));
    EXPECT_EQ(Count("CWD Beta"), 1);  // Beta's download not tried (only its check went there)
    EXPECT_EQ(Count("RETR alpha.run"), 1);
    EXPECT_FALSE(w->StopRequested);
}

TEST_F(DownloadTest, MissingServerFolderEndsTheStep) {
    auto w = OnPage2();
    std::filesystem::remove_all(site.file("tidewall/Alpha"));
    size_t before = prompts.Texts().size();
    w->btnNextClick();
    EXPECT_THAT(TextsSince(before), ElementsAre(StartsWith("An error has occurred. ["), "Unable to locate update on server"));
    EXPECT_EQ(w->Display.Page, 3);
    EXPECT_TRUE(w->produpd.empty());
    EXPECT_EQ(Count("CWD Beta"), 1);  // only its check went there
}

}  // namespace

namespace {

constexpr const char* kCode = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

class InstallTest : public UpdateServerTest {
protected:
    std::string installMark, uninstallMark;

    void SetUp() override {
        UpdateServerTest::SetUp();
        installMark = work.file("installed.mark");
        uninstallMark = work.file("uninstalled.mark");
    }
    // A stub installer that notes whether the uninstall ran before it, and its arguments.
    std::string Installer() {
        return "#!/bin/sh\nif [ -f '" + uninstallMark + "' ]; then s=after; else s=before; fi\n"
               "echo \"$s $#\" > '" + installMark + ".tmp' && mv '" + installMark + ".tmp' '" + installMark + "'\n";
    }
    // Alpha (installer above) and Beta downloaded; page 3 with nothing checked.
    std::unique_ptr<TForm1> OnPage3(const std::string& name = "Alpha", const std::string& alphaExtra = "") {
        Serve();
        Product(name, "1.0", "1.1\r\nalpha.run\r\n" + alphaExtra);
        AddProduct(name, {{"productcode", kCode}});
        Product("Beta", "1.0", "2.0\r\nbeta.run\r\n");
        site.write("tidewall/" + name + "/alpha.run", Installer());
        site.write("tidewall/Beta/beta.run", "#!/bin/sh\n");
        auto w = Wizard();
        w->btnNextClick();
        w->btnNextClick();
        EXPECT_EQ(w->Display.Page, 3);
        EXPECT_EQ(w->produpd.size(), 2u);
        return w;
    }
    // The product's Uninstall key, and a stub uninstall command that notes its arguments and
    // removes the key after removeAfter seconds (never when negative).
    void Installed(const std::string& uninstallString, double removeAfter) {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(std::string(kUninstallKey) + "\\" + kCode, true));
        reg.WriteString("UninstallString", uninstallString);
        reg.CloseKey();
        std::string script =
            "#!/usr/bin/python3\nimport os, sys, time\n"
            "open(" + Quoted(uninstallMark) + ", 'w').write(' '.join(sys.argv[1:]))\n"
            "if " + std::to_string(removeAfter) + " < 0: sys.exit(0)\n"
            "time.sleep(" + std::to_string(removeAfter) + ")\n"
            "f = os.path.join(os.environ['XDG_CONFIG_HOME'], 'QNBK', 'registry')\n"
            "key = 'SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\' + sys.argv[1]\n"
            "out, skip = [], False\n"
            "for line in open(f).read().split('\\n')[:-1]:\n"
            "    if line.startswith('K '): skip = line[2:].lower() == key.lower()\n"
            "    if not skip: out.append(line)\n"
            "open(f + '.stub', 'w').write('\\n'.join(out) + '\\n')\n"
            "os.rename(f + '.stub', f)\n";
        std::string path = work.write("uninstall-stub", script);
        ::chmod(path.c_str(), 0755);
        Store({{kUninstallCommandValue, path}});
    }
    static std::string Quoted(const std::string& s) { return "'" + s + "'"; }
    // The installer's note, waited for (bounded); "" when it never ran.
    std::string WaitForInstall(int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!plat::FileExists(installMark) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return plat::FileExists(installMark) ? work.read("installed.mark") : "";
    }
    void Install(TForm1& w, size_t row = 0) {
        w.SetChecked(row, true);
        w.btnNextClick();
    }
};

TEST_F(InstallTest, UninstallsSilentlyThenStartsTheInstaller) {
    auto w = OnPage3();
    Installed("msiexec /x" + std::string(kCode), 1.0);
    prompts.AnswerMessage(TModalResult::mrYes);  // run the unverified installer
    prompts.AnswerMessage(TModalResult::mrYes);  // uninstall first
    auto t0 = std::chrono::steady_clock::now();
    Install(*w);
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(WaitForInstall(), "after 0\n");
    EXPECT_EQ(work.read("uninstalled.mark"), kCode);  // the code as one argument
    ASSERT_EQ(prompts.Texts().size(), 2u) << ::testing::PrintToString(prompts.Texts());
    EXPECT_THAT(prompts.Texts()[0], HasSubstr("cannot be verified"));
    EXPECT_EQ(prompts.Texts()[1], "It is recommended that you uninstall the previous version before proceeding.  Do "
                                  "you want perform a silent uninstallation? (recommended)");
    EXPECT_FALSE(plat::TRegistry().KeyExists(std::string(kUninstallKey) + "\\" + kCode));
    EXPECT_EQ(w->Display.btnCancel.Caption, "&Finish");
    EXPECT_FALSE(w->Display.BusyCursor);
}

TEST_F(InstallTest, VerifiedInstallerWithoutUninstallKeyStartsWithoutQuestions) {
    std::string sha = FileSha256(work.write("i.tmp", Installer()));
    auto w = OnPage3("Alpha", "sha256:" + sha + "\r\n");
    Install(*w);
    EXPECT_EQ(WaitForInstall(), "before 0\n");
    EXPECT_TRUE(prompts.Texts().empty()) << ::testing::PrintToString(prompts.Texts());
}

TEST_F(InstallTest, InstallerChangedSinceTheDownloadIsNotStarted) {
    std::string sha = FileSha256(work.write("i.tmp", Installer()));
    auto w = OnPage3("Alpha", "sha256:" + sha + "\r\n");
    app.write("rivmend/alpha.run", "#!/bin/sh\ntouch '" + installMark + "'\n");
    Install(*w);
    EXPECT_THAT(prompts.LastText(), HasSubstr("does not match the SHA-256 checksum"));
    EXPECT_EQ(WaitForInstall(300), "");
}

TEST_F(InstallTest, RefusalsStartNothing) {
    auto w = OnPage3();
    Installed("msiexec /x", -1);
    struct {
        const char* what;
        std::function<void()> arrange;
        std::vector<TModalResult> answers;
        const char* message;
    } cases[] = {
        {"none checked", [] {}, {}, "Please click in the checkbox for the program you want to install."},
        {"two checked", [&] { w->SetChecked(0, true), w->SetChecked(1, true); }, {},
         "You cannot install more than one product at a time.  Please check only one checkbox"},
        {"same version", [&] { w->SetChecked(0, true), w->produpd[0][Row::siInstalled] = "1.1"; }, {TModalResult::mrYes},
         "You already have the latest version installed.  Do you want exit the installation? (recommended)"},
        {"file missing", [&] { w->SetChecked(1, true), std::filesystem::remove(Downloaded("beta.run")); }, {},
         "The install file is not available."},
        {"unverified, No", [&] { w->SetChecked(0, true); }, {TModalResult::mrNo}, nullptr},
        {"empty uninstall string", [&] { w->SetChecked(0, true); }, {TModalResult::mrYes, TModalResult::mrYes},
         "Could not read uninstall string from registry. Please uninstall product using the Add/Remove Programs "
         "icon in the Windows Control Panel."},
    };
    for (auto& c : cases) {
        if (std::string(c.what) == "empty uninstall string") Installed("", -1);
        c.arrange();
        for (TModalResult r : c.answers) prompts.AnswerMessage(r);
        w->btnNextClick();
        if (c.message) {
            EXPECT_EQ(prompts.LastText(), c.message) << c.what;
        }
        EXPECT_EQ(prompts.Unused(), 0u) << c.what;
        for (Row& r : w->produpd) EXPECT_FALSE(r.Checked) << c.what;  // Next unchecks every row
        w->produpd[0][Row::siInstalled] = "1.0";
    }
    EXPECT_EQ(WaitForInstall(300), "");
    EXPECT_FALSE(plat::FileExists(uninstallMark));
}

TEST_F(InstallTest, UninstallCommandMissingOrUnusable) {
    auto w = OnPage3();
    Installed("msiexec /x", -1);
    const std::string engine = "Could not locate the Windows Installer Engine. Please uninstall product using the "
                               "Add/Remove Programs icon in the Windows Control Panel ";
    for (const std::string& command : {std::string(), work.file("no-such-program"), work.write("not-executable", "")}) {
        Store({{kUninstallCommandValue, command}});
        prompts.AnswerMessage(TModalResult::mrYes);
        prompts.AnswerMessage(TModalResult::mrYes);
        Install(*w);
        EXPECT_EQ(prompts.LastText(), engine) << command;
    }
    EXPECT_EQ(WaitForInstall(300), "");
}

TEST_F(InstallTest, UninstallThatNeverEndsIsReportedAndTheInstallerStillStarts) {
    auto w = OnPage3();
    Installed("msiexec /x", -1);
    ftp.UninstallPolls = 3;
    ftp.UninstallPollMs = 50;
    prompts.AnswerMessage(TModalResult::mrYes);
    prompts.AnswerMessage(TModalResult::mrYes);
    Install(*w);
    EXPECT_EQ(prompts.LastText(), "Product was not uninstalled successfully.");
    EXPECT_EQ(WaitForInstall(), "after 0\n");
}

TEST_F(InstallTest, UninstallThatCannotStartIsReportedAndNotWaitedFor) {
    auto w = OnPage3();
    Installed("msiexec /x", -1);
    // Executable, but its interpreter is missing: the start itself fails.
    std::string broken = work.write("broken-uninstall", "#!/no/such/interpreter\n");
    ::chmod(broken.c_str(), 0755);
    Store({{kUninstallCommandValue, broken}});
    ftp.UninstallPolls = 3;
    ftp.UninstallPollMs = 50;
    prompts.AnswerMessage(TModalResult::mrYes);
    prompts.AnswerMessage(TModalResult::mrYes);
    auto t0 = std::chrono::steady_clock::now();
    Install(*w);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_THAT(prompts.LastText(), StartsWith("Could not start the uninstall command.\r\n" + broken));
    EXPECT_EQ(WaitForInstall(), "before 0\n");
}

TEST_F(InstallTest, ProductCodeThatCouldBeAnOptionIsRefused) {
    auto w = OnPage3();
    Installed("msiexec /x", -1);
    {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(std::string(kUninstallKey) + "\\-rf", true));
        reg.WriteString("UninstallString", "x");
    }
    w->produpd[0][Row::siProductCode] = "-rf";
    prompts.AnswerMessage(TModalResult::mrYes);
    prompts.AnswerMessage(TModalResult::mrYes);
    Install(*w);
    EXPECT_THAT(prompts.LastText(), HasSubstr("is not a valid product code"));
    EXPECT_FALSE(plat::FileExists(uninstallMark));
    EXPECT_EQ(WaitForInstall(300), "");
}

TEST_F(InstallTest, UpdatingTheToolItselfClosesItWithoutUninstalling) {
    auto w = OnPage3("Tidewaller");
    Installed("msiexec /x", 1.0);
    prompts.AnswerMessage(TModalResult::mrYes);  // unverified
    prompts.AnswerMessage(TModalResult::mrYes);  // close and continue
    Install(*w, 1);  // rows: Beta, Tidewaller
    EXPECT_THAT(prompts.LastText(), StartsWith("Tidewall will need to close in order to complete the installation."));
    EXPECT_TRUE(w->Display.CloseRequested);
    EXPECT_EQ(WaitForInstall(), "before 0\n");
    EXPECT_FALSE(plat::FileExists(uninstallMark));
}

}  // namespace
