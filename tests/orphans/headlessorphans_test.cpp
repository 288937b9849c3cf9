// The orphans tool's arguments and its run without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "orphans/headlessorphans.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;
using V = std::vector<std::string>;

TEST(OrphanArgs, AreReadAsTheToolDocumentsThem) {
    const TOrphanOptions f = ParseOrphanArgs(
        {"--ftp", "ftp://web%20user:p%40ss@127.0.0.1:2121/www", "--base", " http://h/site ", "--jobs", "12",
         "--default-page", " index.htm ", "--pacing", "off", "-vtqdebug"});
    EXPECT_TRUE(f.Ftp);
    EXPECT_EQ(f.FtpServer, "127.0.0.1");
    EXPECT_EQ(f.FtpPort, 2121);
    EXPECT_EQ(f.FtpUser, "web user");
    EXPECT_EQ(f.FtpPassword, "p@ss");
    EXPECT_EQ(f.FtpStartPath, "/www/");
    EXPECT_EQ(f.BaseUrl, "http://h/site/");
    EXPECT_EQ(f.Jobs, 12);
    EXPECT_EQ(f.DefaultPage, "index.htm");
    EXPECT_EQ(f.Pacing, false);
    EXPECT_TRUE(f.Debug);

    const TOrphanOptions l = ParseOrphanArgs({"--local", "/srv/./www", "--base", "http://h/"});
    EXPECT_FALSE(l.Ftp);
    EXPECT_EQ(l.LocalFolder, "/srv/www/");
    EXPECT_EQ(l.Jobs, 1);
    EXPECT_FALSE(l.Pacing.has_value());
    EXPECT_EQ(ParseOrphanArgs({"--ftp", "ftp://u@h", "--base", "http://h/"}).FtpStartPath, "/");

    // Bad arguments: a clear message that never repeats the password.
    const std::vector<V> bad = {
        {"--base", "http://h/"},
        {"--local", "/srv", "--ftp", "ftp://u:topsecret@h/", "--base", "http://h/"},
        {"--local", "/srv"},
        {"--ftp", "http://u:topsecret@h/", "--base", "http://h/"},
        {"--ftp", "ftp://:topsecret@h/", "--base", "http://h/"},
        {"--local", "/srv", "--base", "http://h/", "--jobs", "0"},
        {"--local", "/srv", "--base", "http://h/", "--jobs", "1001"},
        {"--local", "/srv", "--base", "http://h/", "--pacing", "maybe"},
        {"--local", "/srv", "--base", "http://h/", "ftp://u:topsecret@h/"},
        {"--local"},
    };
    for (const V& args : bad) {
        try {
            ParseOrphanArgs(args);
            ADD_FAILURE() << "accepted: " << args.back();
        } catch (const EOrphanArgsError& e) {
            EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos) << e.what();
        }
    }
}

TEST(HeadlessOrphans, RunsTheAnalysisAndWritesTheBuiltInPageListWhenNoneIsThere) {
    TempDir dir;
    dir.write("www/index.htm", "<a href='a.htm'>");
    dir.write("www/a.htm", "<img src='used.png'>");
    dir.write("www/used.png", "x");
    dir.write("www/old.png", "xyz");
    dir.write("www/other.php", "<a href='index.htm'>");
    const TOrphanOptions o = ParseOrphanArgs({"--local", dir.file("www"), "--base", "http://h/", "--default-page",
                                              "index.htm", "--jobs", "3"});
    const TOrphanSummary s = RunHeadlessOrphans(o, dir.path() + "/app/");
    ASSERT_TRUE(s.Succeeded) << s.Error;
    // other.php is read as a page (the built-in list knows .php) and is itself an orphan.
    ASSERT_EQ(s.Entries.Count(), 2);
    EXPECT_EQ(s.Entries[0].rfind(dir.file("www/old.png") + "<||>.png,3,\"", 0), 0u) << s.Entries[0];
    EXPECT_EQ(s.Entries[1].rfind(dir.file("www/other.php") + "<||>.php,", 0), 0u) << s.Entries[1];
    EXPECT_NE(dir.read("app/Lists/webext.lls").find(".php\r\n"), std::string::npos);
    EXPECT_NE(dir.read("app/ofa_scan.log").find("File Analysis Completed"), std::string::npos);

    const TOrphanSummary gone =
        RunHeadlessOrphans(ParseOrphanArgs({"--local", dir.file("nowhere"), "--base", "http://h/"}), dir.path() + "/app/");
    EXPECT_FALSE(gone.Succeeded);
    EXPECT_NE(gone.Error.find("could not be listed"), std::string::npos) << gone.Error;
}
