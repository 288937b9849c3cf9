#include "app/mainactions.h"
#include "app/startup.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace prowl;

TEST(ShowHideLog, PicksTheLogAndReportsEachOutcome) {
    testsupport::TempDir dir;
    std::string app = dir.path() + "/";
    std::string saved = dir.write("Results/site.qbrklsl", "log");
    // An empty current means scan.log in the program folder; otherwise the named file is used. The
    // "removed results log" row creates scan.log as well, to show that a missing results log is
    // reported and not replaced by it.
    struct Case {
        const char* name;
        std::string current;
        bool createScanLog;
        int openAnswer;   // 1 started, 0 refused, 2 throws
        LogViewResult::Kind kind;
        std::string path, message;
    } cases[] = {
        {"no log yet", "", false, 1, LogViewResult::Missing, app + "scan.log",
         "The log file " + app + "scan.log has either not been created or has been removed."},
        {"scan log opens", "", true, 1, LogViewResult::Opened, app + "scan.log", ""},
        {"results log opens", saved, true, 1, LogViewResult::Opened, saved, ""},
        {"removed results log", app + "Results/gone.qbrklsl", true, 1, LogViewResult::Missing,
         app + "Results/gone.qbrklsl",
         "The log file " + app + "Results/gone.qbrklsl has either not been created or has been removed."},
        {"viewer refuses", "", true, 0, LogViewResult::OpenFailed, app + "scan.log",
         "Unable to open " + app + "scan.log"},
        {"viewer throws", saved, false, 2, LogViewResult::OpenFailed, saved, "Unable to open " + saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so the file is removed first and createScanLog alone decides
        // whether it exists, whatever row ran before.
        std::filesystem::remove(app + "scan.log");
        if (c.createScanLog) dir.write("scan.log", "x");
        std::string opened;
        // The exception leaves before opened is set. ShowHideLog has to turn it into OpenFailed,
        // the same outcome as a refusal; if it escaped, the test would fail.
        auto open = [&](const std::string& p) {
            if (c.openAnswer == 2) throw std::runtime_error("no viewer");
            opened = p;
            return c.openAnswer == 1;
        };
        LogViewResult r = ShowHideLog(c.current, app, open);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.message, c.message);
        // An empty opened proves that the viewer was not called at all for a missing file.
        if (c.kind == LogViewResult::Missing) {
            EXPECT_EQ(opened, "");
        }
        if (c.kind == LogViewResult::Opened) {
            EXPECT_EQ(opened, c.path);
        }
    }
}

TEST(HelpPage, BesideTheProgramWithAnAnchorPerContext) {
    EXPECT_EQ(HelpFileFor("/opt/qnbk/prowlscan"), "/opt/qnbk/prowlscan-help.html");
    EXPECT_EQ(HelpUrl("/opt/qnbk/prowlscan-help.html", hcLinkScanInformation),
              "file:///opt/qnbk/prowlscan-help.html#ctx-2");
    // Blanks and "#" in the folder must not cut the URL short.
    EXPECT_EQ(HelpUrl("/home/a b/#x/prowlscan-help.html", hcContents),
              "file:///home/a%20b/%23x/prowlscan-help.html#ctx-1");
}

TEST(StartUp, CreatesMissingWorkFoldersAndKeepsExistingOnes) {
    testsupport::TempDir dir;
    std::string app = dir.path() + "/";
    // The lines are out of order and mix both line endings. They are expected back sorted, without
    // line ends and with their letter case kept.
    dir.write("Lists/starturls.txt", "http://b.example/\r\nhttp://A.example/\nhttp://a.example/x\n");
    dir.write("Results/keep.qbrklsr", "k");
    dir.write("Projects", "a file in the way");   // cannot become a folder: ignored
    CreateWorkFolders(app);
    for (const char* f : {"Lists", "Results", "Reports", "Templates"})
        EXPECT_TRUE(std::filesystem::is_directory(app + f)) << f;
    EXPECT_TRUE(std::filesystem::is_regular_file(app + "Projects"));
    EXPECT_EQ(dir.read("Results/keep.qbrklsr"), "k");
    EXPECT_EQ(LoadStartUrls(app), (std::vector<std::string>{"http://A.example/", "http://a.example/x",
                                                             "http://b.example/"}));
}

TEST(StartUp, NoStartUrlListGivesAnEmptyBox) {
    testsupport::TempDir dir;
    // At this point even the Lists folder is missing; the second call runs after the folders have
    // been created, still without a list file. Neither may fail.
    EXPECT_TRUE(LoadStartUrls(dir.path() + "/").empty());
    CreateWorkFolders(dir.path() + "/");
    EXPECT_TRUE(LoadStartUrls(dir.path() + "/").empty());
}

TEST(ProductsPage, OnlyARealWebAddressCounts) {
    struct Case {
        const char* url;
        bool real;
    };
    const Case cases[] = {
        {"https://www.quenbrook.com/products/", true},
        {"http://shop.example.co.uk/", true},        // "example" only as a label, not the name
        {"https://www.quenbrook.example/products/", false},
        {"https://example.com/", false},
        {"https://www.EXAMPLE.org./x", false},
        {"http://site.test/", false},
        {"http://a.invalid/", false},
        {"http://localhost:8080/", false},
        {"ftp://ftp.quenbrook.com/", false},
        {"", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(prowl::IsRealWebAddress(c.url), c.real) << c.url;
    EXPECT_FALSE(prowl::IsRealWebAddress(prowl::kProductsPageUrl));   // the entry stays hidden
}
