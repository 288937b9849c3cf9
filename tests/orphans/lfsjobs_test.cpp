// The analysis jobs on a local temp tree and against a pyftpdlib server on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orphans/lfscrawlerdm.h"
#include "orphans/lfscrawlerthread.h"
#include "tests/support/ftpserver.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::SetFileTimeUtc;
using testsupport::TempDir;
using testsupport::TestFtpServer;
using V = std::vector<std::string>;

namespace {

const char* kUser = "tester";
const char* kPassword = "s3cret";

V Sorted(const plat::TStringList& l) {
    V v = l.ToVector();
    std::sort(v.begin(), v.end());
    return v;
}

// A job with the analysis's usual lists; the caller sets mode, item and filter.
std::unique_ptr<TLFSCrawlerThread> MakeJob(TLFSJobMode mode, const std::string& item) {
    auto job = std::make_unique<TLFSCrawlerThread>();
    job->Mode = mode;
    job->Item = item;
    job->AllFileTypes = true;
    job->WebPageExts.Add(".htm");
    job->WebPageExts.Add(".html");
    job->ExcludedExts.Add(".gif");
    job->FtpUser = kUser;
    job->FtpPassword = kPassword;
    job->FtpPassive = true;
    job->Timeout = 20;
    return job;
}

// Starts the job and waits (bounded) for its finished flag.
void RunJob(TLFSCrawlerThread& job) {
    job.Resume();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!job.IsFinished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(job.IsFinished());
    job.WaitFor();
    EXPECT_EQ(job.DataModule(), nullptr);
}

// One site tree: its pages, images and folders.
struct SiteTree {
    TempDir dir;
    std::string root = dir.path() + "/www/";
    SiteTree() {
        dir.write("www/index.htm",
                  "<html><body background='img/bg.gif'><a href='docs/a.htm'>a</a>"
                  "<img src=\"img/logo.gif\"><a href='http://host/docs/My%20Page.htm#x'>"
                  "<a href='p.asp?id=1'><script src='s/j.js'></script><a href='mailto:a@b'>"
                  "<a href='http://elsewhere/x.htm'></body></html>");
        dir.write("www/docs/a.htm", "<a href='../index.htm'><img src='/img/Logo.GIF'>");
        dir.write("www/docs/My Page.htm", "");
        dir.write("www/docs/nul.htm", std::string("<a href='n1.htm'>\0<a href='n2.htm'>", 35));
        SetFileTimeUtc(dir.write("www/img/logo.gif", std::string(1234, 'g')), 2003, 3, 5, 14, 2, 11);
        dir.write("www/README", "read me");
        dir.write("www/.hidden.htm", "<a href='h.htm'>");
        dir.write("www/.git/config", "x");
        dir.write("www/sub.d/x", "x");
        dir.write("www/images/i.png", "x");
        std::filesystem::create_symlink("img", dir.file("www/linkdir"));
        std::filesystem::create_symlink("index.htm", dir.file("www/link.htm"));
        ::mkfifo(dir.file("www/pipe.htm").c_str(), 0600);
    }
};

}  // namespace

TEST(LocalFolderJob, ListsFilesPagesAndSubfoldersAsTheFolderHoldsThem) {
    SiteTree site;
    auto job = MakeJob(lfsLocalFolder, site.root);
    RunJob(*job);
    const std::string& r = site.root;
    // Hidden folders and links to folders are no subfolders; hidden files, links to files count;
    // a FIFO is no file.
    EXPECT_EQ(job->Subfolders.ToVector(), (V{r + "docs", r + "images", r + "img", r + "sub.d"}));
    EXPECT_EQ(job->Files.ToVector(), (V{r + ".hidden.htm", r + "index.htm", r + "link.htm", r + "README"}));
    EXPECT_EQ(job->Pages.ToVector(), (V{r + ".hidden.htm", r + "index.htm", r + "link.htm"}));
    EXPECT_TRUE(job->LogLines.Empty());
    EXPECT_TRUE(job->FtpDetails.Empty());

    // The type filter picks the files; pages are listed whatever it says.
    auto img = MakeJob(lfsLocalFolder, r + "img");
    img->AllFileTypes = false;
    img->FileTypes.Add(".gif");
    site.dir.write("www/img/pic.GIF", "x");
    site.dir.write("www/img/note.htm", "x");
    RunJob(*img);
    EXPECT_EQ(img->Files.ToVector(), (V{r + "img/logo.gif", r + "img/pic.GIF"}));
    EXPECT_EQ(img->Pages.ToVector(), (V{r + "img/note.htm"}));
}

TEST(LocalFolderJob, ExcludedFoldersAreLeftOutWithOrWithoutTheirSlash) {
    SiteTree site;
    const std::string& r = site.root;
    struct Case {
        V excluded;
        V subfolders;
    } cases[] = {
        {{r + "img/"}, {r + "docs", r + "images", r + "sub.d"}},
        {{r + "img"}, {r + "docs", r + "images", r + "sub.d"}},
        {{"  " + r + "DOCS  ", "", r + "im"}, {r + "images", r + "img", r + "sub.d"}},
        {{r}, {}},
    };
    for (const Case& c : cases) {
        auto job = MakeJob(lfsLocalFolder, r);
        for (const auto& e : c.excluded) job->ExcludedFolders.Add(e);
        RunJob(*job);
        EXPECT_EQ(job->Subfolders.ToVector(), c.subfolders) << c.excluded[0];
        EXPECT_EQ(job->Files.Count(), 4);
    }
}

TEST(LocalFolderJob, AMissingFolderGivesNothingAndLogsNothing) {
    TempDir dir;
    auto job = MakeJob(lfsLocalFolder, dir.file("gone/"));
    RunJob(*job);
    EXPECT_TRUE(job->Subfolders.Empty());
    EXPECT_TRUE(job->Files.Empty());
    EXPECT_TRUE(job->Pages.Empty());
    EXPECT_TRUE(job->LogLines.Empty());
}

TEST(LocalPageJob, MapsThePageLinksToFilesOfTheSet) {
    SiteTree site;
    const std::string& r = site.root;
    auto job = MakeJob(lfsLocalPage, r + "index.htm");
    job->FileRoot = r;
    job->SiteBaseUrl = "http://host/";
    RunJob(*job);
    EXPECT_EQ(job->FoundLinks.ToVector(),
              (V{r + "img/bg.gif<|img|>", r + "docs/a.htm", r + "img/logo.gif<|img|>", r + "docs/My Page.htm",
                 r + "p.asp", r + "s/j.js<|script|>"}));
    EXPECT_TRUE(job->ErrorText.empty());
}

// The same tree served by FTP.
class FtpJobs : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<TestFtpServer>(site.dir.path(), kUser, kPassword);
        rootUrl = server->Origin() + "/www/";
    }
    SiteTree site;
    std::unique_ptr<TestFtpServer> server;
    std::string rootUrl;
};

TEST_F(FtpJobs, FolderJobListsSubfoldersFilesAndDetailLines) {
    auto job = MakeJob(lfsFtpFolder, rootUrl);
    job->FileRoot = rootUrl;
    job->ExcludedFolders.Add(rootUrl + "images/");   // removed
    job->ExcludedFolders.Add(rootUrl + "sub.d");     // kept: an FTP entry must end with "/"
    RunJob(*job);
    const std::string& u = rootUrl;
    EXPECT_EQ(Sorted(job->Subfolders), (V{u + ".git/", u + "docs/", u + "img/", u + "sub.d/"})) << server->Log();
    // A link is listed as a file; the FIFO is no entry.
    EXPECT_EQ(Sorted(job->Files), (V{u + ".hidden.htm", u + "README", u + "index.htm", u + "link.htm",
                                     u + "linkdir"}));
    EXPECT_EQ(Sorted(job->Pages), (V{u + ".hidden.htm", u + "index.htm", u + "link.htm"}));
    EXPECT_EQ(job->FtpDetails.Count(), job->Files.Count());
    EXPECT_TRUE(job->LogLines.Empty());
    EXPECT_TRUE(job->ErrorText.empty());

    auto img = MakeJob(lfsFtpFolder, u + "img/");
    img->AllFileTypes = false;
    img->FileTypes.Add(".GIF");
    RunJob(*img);
    EXPECT_EQ(img->Files.ToVector(), (V{u + "img/logo.gif"}));
    // The server lists an old file with its date only.
    EXPECT_EQ(img->FtpDetails.ToVector(), (V{u + "img/logo.gif<||>.gif,1234,\"05/03/2003 00:00:00\""}));

    // A name without extension has an empty first item; a dot of a folder does not count.
    auto sub = MakeJob(lfsFtpFolder, u + "sub.d/");
    RunJob(*sub);
    ASSERT_EQ(sub->FtpDetails.Count(), 1);
    EXPECT_EQ(sub->FtpDetails[0].substr(0, u.size() + 12), u + "sub.d/x<||>,");
    EXPECT_EQ(sub->FtpDetails[0].substr(u.size() + 12, 3), "1,\"");
}

TEST_F(FtpJobs, AFailedListingIsLoggedAndReportedWithTheEntriesSoFar) {
    for (const char* what : {"missing folder", "wrong password"}) {
        const bool missing = std::string(what) == "missing folder";
        const std::string item = missing ? rootUrl + "nothere/" : rootUrl;
        auto job = MakeJob(lfsFtpFolder, item);
        if (!missing) job->FtpPassword = "wrong";
        RunJob(*job);
        EXPECT_TRUE(job->Files.Empty()) << what;
        EXPECT_TRUE(job->Subfolders.Empty());
        ASSERT_EQ(job->LogLines.Count(), 1) << what;
        EXPECT_EQ(job->LogLines[0].rfind("** Error Listing Folder: " + item + "\r\n[", 0), 0u) << job->LogLines[0];
        EXPECT_EQ(job->ErrorText.rfind("[", 0), 0u);
        EXPECT_NE(job->ErrorText.find("] Error "), std::string::npos) << job->ErrorText;
    }
}

TEST_F(FtpJobs, PageAnalysisOverFtpEqualsTheLocalAnalysisOfTheSameTree) {
    // A slow server delivers the page in many pieces.
    server = std::make_unique<TestFtpServer>(site.dir.path(), kUser, kPassword,
                                             testsupport::TestFtpOptions{false, "", 200});
    rootUrl = server->Origin() + "/www/";
    for (const char* page : {"index.htm", "docs/a.htm", "docs/nul.htm"}) {
        auto local = MakeJob(lfsLocalPage, site.root + page);
        local->FileRoot = site.root;
        local->SiteBaseUrl = "http://host/";
        auto ftp = MakeJob(lfsFtpPage, rootUrl + page);
        ftp->FileRoot = rootUrl;
        ftp->SiteBaseUrl = "http://host/";
        for (auto* job : {local.get(), ftp.get()}) {
            job->AllFileTypes = false;
            job->ExcludeFileTypes = true;
            job->FileTypes.Add(".asp");
            RunJob(*job);
        }
        V expected;
        for (const auto& l : local->FoundLinks.ToVector()) expected.push_back(rootUrl + l.substr(site.root.size()));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(ftp->FoundLinks.ToVector(), expected) << page << "\n" << server->Log();
        EXPECT_TRUE(ftp->LogLines.Empty());
    }
}

TEST_F(FtpJobs, FolderNamesWithHashOrQueryMarksAreListedAndReadAsTheyAre) {
    site.dir.write("www/c#1/a?b/p.htm", "<a href='q.htm'><img src='../i.gif'>");
    const std::string folder = rootUrl + "c#1/";
    auto list = MakeJob(lfsFtpFolder, folder);
    RunJob(*list);
    EXPECT_EQ(list->Subfolders.ToVector(), (V{folder + "a?b/"})) << server->Log();
    auto inner = MakeJob(lfsFtpFolder, folder + "a?b/");
    RunJob(*inner);
    EXPECT_EQ(inner->Pages.ToVector(), (V{folder + "a?b/p.htm"}));
    auto page = MakeJob(lfsFtpPage, folder + "a?b/p.htm");
    page->FileRoot = rootUrl;
    page->SiteBaseUrl = "http://host/";
    RunJob(*page);
    EXPECT_EQ(page->FoundLinks.ToVector(), (V{folder + "a?b/q.htm", folder + "i.gif<|img|>"}));
    EXPECT_TRUE(page->LogLines.Empty()) << page->LogLines.Text();
}

TEST_F(FtpJobs, AFailedDownloadIsLoggedAndYieldsNoLinks) {
    auto job = MakeJob(lfsFtpPage, rootUrl + "gone.htm");
    job->FileRoot = rootUrl;
    job->SiteBaseUrl = "http://host/";
    RunJob(*job);
    EXPECT_TRUE(job->FoundLinks.Empty());
    ASSERT_EQ(job->LogLines.Count(), 1);
    EXPECT_EQ(job->LogLines[0].rfind("** Error Crawling: " + rootUrl + "gone.htm\r\n[", 0), 0u) << job->LogLines[0];
    EXPECT_FALSE(job->ErrorText.empty());
}

TEST_F(FtpJobs, AJobToldToTerminateWhileItWorksKeepsNoResults) {
    // A slow server keeps the listing and the download going while the job is told to stop.
    server = std::make_unique<TestFtpServer>(site.dir.path(), kUser, kPassword,
                                             testsupport::TestFtpOptions{false, "", 200});
    rootUrl = server->Origin() + "/www/";
    for (TLFSJobMode mode : {lfsFtpFolder, lfsFtpPage}) {
        // On a loaded machine a small transfer can end before the stop is given; such a try
        // shows nothing and is made again, a bounded number of times.
        bool stoppedWhileWorking = false;
        for (int attempt = 0; attempt < 5 && !stoppedWhileWorking; ++attempt) {
            auto job = MakeJob(mode, rootUrl + (mode == lfsFtpPage ? "index.htm" : ""));
            job->FileRoot = rootUrl;
            job->SiteBaseUrl = "http://host/";
            job->Resume();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!job->DataModule() && !job->IsFinished() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool finishedFirst = job->IsFinished();
            job->Terminate();
            RunJob(*job);
            if (finishedFirst) continue;
            stoppedWhileWorking = true;
            EXPECT_TRUE(job->Files.Empty()) << mode;
            EXPECT_TRUE(job->Subfolders.Empty());
            EXPECT_TRUE(job->FoundLinks.Empty());
            EXPECT_TRUE(job->LogLines.Empty());
        }
        EXPECT_TRUE(stoppedWhileWorking) << mode;
    }
    // Told before it ran, a job does nothing and is finished all the same.
    auto early = MakeJob(lfsLocalFolder, site.root);
    early->Terminate();
    RunJob(*early);
    EXPECT_TRUE(early->Files.Empty());
}

namespace {

// A job whose work fails with an error that escapes it.
class FailingJob : public TLFSCrawlerThread {
public:
    bool withMessage = true;

protected:
    void ScanLocalFolder() override { Fail(); }
    void ScanFtpFolder() override { Fail(); }
    void AnalyzePage(bool) override { Fail(); }

private:
    void Fail() {
        if (withMessage) throw std::runtime_error("it broke");
        throw 42;
    }
};

}  // namespace

TEST(LfsJob, AnEscapingErrorBecomesOneScanErrorLine) {
    struct Case {
        TLFSJobMode mode;
        bool message;
        const char* line;
    } cases[] = {
        {lfsFtpPage, true, "File Scan Error: ECF1208\r\nit broke"},
        {lfsLocalPage, false, "File Scan Error: ECF1208"},
        {lfsFtpFolder, true, "Folder Scan Error: ECF1208\r\nit broke"},
        {lfsLocalFolder, false, "Folder Scan Error: ECF1208"},
    };
    for (const Case& c : cases) {
        FailingJob job;
        job.Mode = c.mode;
        job.withMessage = c.message;
        RunJob(job);
        EXPECT_EQ(job.LogLines.ToVector(), V{c.line});
    }
}

TEST(LfsJob, FreeJobWaitsForARunningJobAndFreesANeverStartedOne) {
    (new TLFSCrawlerThread)->FreeJob();
    TempDir dir;
    dir.write("a.htm", "x");
    auto* job = new TLFSCrawlerThread;
    job->Item = dir.path();
    job->Resume();
    job->FreeJob();
}
