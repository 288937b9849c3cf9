// The orphan analysis controller: whole runs on a local fixture site and on the same site served
// by a pyftpdlib server on 127.0.0.1, with the filters, the default page, Stop in every phase
// and the failures that must end a run with an error.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "orphans/ofamain.h"
#include "platform/stringlist.h"
#include "platform/thread.h"
#include "tests/support/ftpserver.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::SetFileTimeUtc;
using testsupport::TempDir;
using testsupport::TestFtpServer;
using V = std::vector<std::string>;

namespace {

const char* const kUser = "analyst";
const char* const kPassword = "pw-7c1e9";
const char* kBase = "http://www.example.test/";

// The local text of a file's modification time as the details carry it: the short date and
// the long time.
std::string LocalTimeText(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "%d/%m/%Y %H:%M:%S", &local);
    return buf;
}

// A site whose orphans are known: pages that link each other, images and files that nothing
// links to, a folder to exclude, a default page in two folders and two files whose names differ
// only in letter case.
struct Site {
    TempDir dir;
    std::string app = dir.path() + "/app/";
    std::string root = dir.path() + "/www/";
    Site() {
        dir.write("app/Lists/webext.lls", ".htm\r\n.html\r\n");
        dir.write("app/Lists/exclude.lls", ".gif\r\n.pdf\r\n");
        dir.write("www/index.htm",
                  "<html><body><a href='docs/a.htm'>a</a><img src='img/logo.gif'>"
                  "<a href='docs/My%20Page.htm#top'>m</a><a href='http://www.example.test/files/p.asp?id=1'>"
                  "<a href='img/pic.png'><a href='mailto:x@y'><a href='http://elsewhere.test/x.htm'></body></html>");
        dir.write("www/docs/a.htm", "<a href='../index.htm'><img src='/IMG/LOGO.GIF'><a href='%7Euser.htm'>");
        dir.write("www/docs/My Page.htm", "<p>");
        dir.write("www/docs/~user.htm", "<p>");
        // Nothing links to this page, but its own link counts.
        dir.write("www/docs/lonely.htm", "<a href='../files/used.txt'>");
        dir.write("www/files/used.txt", "u");
        dir.write("www/files/p.asp", "asp");
        SetFileTimeUtc(dir.write("www/files/report.pdf", std::string(4321, 'p')), 2011, 7, 14, 9, 30, 20);
        dir.write("www/img/logo.gif", std::string(1234, 'g'));
        SetFileTimeUtc(dir.write("www/img/unused.gif", std::string(77, 'u')), 2003, 3, 5, 14, 2, 10);
        dir.write("www/img/pic.png", "1");
        dir.write("www/img/Pic.png", "22");
        dir.write("www/private/secret.txt", "s");
        dir.write("www/private/deep/note.htm", "<a href='../../img/logo.gif'>");
        dir.write("www/sub/Index.Htm", "<p>");
        dir.write("www/README", "r");
    }
};

struct Outcome {
    bool Succeeded = false;
    std::string Error;
    std::string Status;
    bool Closed = false;
    std::map<std::string, std::string> Entries;   // location below the root -> details
};

// One controller with the usual run values; set() adjusts it before the run.
Outcome Analyse(const Site& site, const std::function<void(TOFAMain&)>& set, const std::string& rootPrefix = "",
            const std::vector<std::string>& args = {}) {
    TOFAMain ofa(site.app, args);
    ofa.AnalysisKind = 0;
    ofa.MaxJobs = 4;
    ofa.LocalStartFolder = site.root;
    ofa.LocalBaseUrl = kBase;
    ofa.FtpBaseUrl = kBase;
    ofa.FtpUser = kUser;
    ofa.FtpPassword = kPassword;
    ofa.FtpPassive = true;
    ofa.Timeout = 20;
    ofa.Logging = true;
    ofa.CloseWhenDone = true;
    Outcome r;
    ofa.OnClose = [&r] { r.Closed = true; };
    set(ofa);
    ofa.FormShow();
    ofa.WMRunAnalysis();
    plat::Application::CancelQueuedCalls(&ofa);
    r.Succeeded = ofa.AnalysisSucceeded;
    r.Error = ofa.ErrorText;
    r.Status = ofa.StatusText;
    const std::string prefix = rootPrefix.empty() ? site.root : rootPrefix;
    for (int i = 0; i < ofa.CandidateFiles.Count(); ++i) {
        const std::string& e = ofa.CandidateFiles[i];
        const size_t sep = e.find("<||>");
        std::string loc = e.substr(0, sep);
        EXPECT_EQ(loc.rfind(prefix, 0), 0u) << e;
        r.Entries[loc.substr(prefix.size())] = sep == std::string::npos ? "(bare)" : e.substr(sep + 4);
    }
    EXPECT_EQ(ofa.RunningJobs(), 0);
    return r;
}

V Names(const Outcome& r) {
    V v;
    for (const auto& [k, d] : r.Entries) v.push_back(k);
    return v;
}

// Every orphan of the site with all file types and no default page.
const V kAllOrphans = {"README",        "docs/lonely.htm", "files/report.pdf",        "img/unused.gif",
                       "private/deep/note.htm", "private/secret.txt", "sub/Index.Htm"};

}  // namespace

TEST(OrphanAnalysis, ALocalSiteGivesExactlyItsOrphansWithSizeAndTime) {
    Site site;
    const Outcome r = Analyse(site, [](TOFAMain&) {});
    ASSERT_TRUE(r.Succeeded) << r.Error;
    EXPECT_TRUE(r.Closed);
    EXPECT_EQ(r.Status, kOfaCompleted);
    // Linked in other letter case, with %20 and %7E, with a marker or a query: all linked. Both
    // pic.png and Pic.png are files, and one link strikes both.
    EXPECT_EQ(Names(r), kAllOrphans);
    EXPECT_EQ(r.Entries.at("img/unused.gif"), ".gif,77,\"" + LocalTimeText(site.root + "img/unused.gif") + "\"");
    EXPECT_EQ(r.Entries.at("files/report.pdf"), ".pdf,4321,\"" + LocalTimeText(site.root + "files/report.pdf") + "\"");
    EXPECT_EQ(r.Entries.at("README").substr(0, 4), ",1,\"");

    // The run's log, in order.
    const std::string log = site.dir.read("app/ofa_scan.log");
    const V order = {kOfaBuilding, kOfaBuildDone, kOfaAnalysing, kOfaCompleted, kOfaRunComplete};
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t p = log.find(line + "\r\n", at);
        ASSERT_NE(p, std::string::npos) << line << "\n" << log;
        at = p + line.size();
    }
    EXPECT_FALSE(std::filesystem::exists(site.app + "ofa_debug.log"));
    EXPECT_TRUE(std::filesystem::is_directory(site.app + "~tmp"));
}

TEST(OrphanAnalysis, TheResultDoesNotDependOnTheJobCountAndTheDefaultPageGoesEverywhere) {
    Site site;
    for (int jobs : {1, 3, 64}) {
        const Outcome r = Analyse(site, [jobs](TOFAMain& o) { o.MaxJobs = jobs; });
        ASSERT_TRUE(r.Succeeded) << r.Error;
        EXPECT_EQ(Names(r), kAllOrphans) << jobs;
    }
    // The default page is dropped in every folder, in any letter case; the start page is
    // linked by docs/a.htm anyway, sub/Index.Htm by nothing.
    for (const char* name : {"index.htm", " INDEX.HTM "}) {
        const Outcome r = Analyse(site, [name](TOFAMain& o) { o.LocalDefaultPage = name; });
        V expected = kAllOrphans;
        std::erase(expected, "sub/Index.Htm");
        EXPECT_EQ(Names(r), expected) << name;
    }
}

TEST(OrphanAnalysis, ExcludedFoldersAndFileTypeModesChangeTheSet) {
    Site site;
    struct Case {
        const char* what;
        std::function<void(TOFAMain&)> set;
        V orphans;
    } cases[] = {
        {"relative folder", [](TOFAMain& o) { o.ExcludedFolderText = "private"; },
         {"README", "docs/lonely.htm", "files/report.pdf", "img/unused.gif", "sub/Index.Htm"}},
        {"full path and backslashes",
         [&site](TOFAMain& o) { o.ExcludedFolderText = "\"" + site.root + "private\\deep\",sub"; },
         {"README", "docs/lonely.htm", "files/report.pdf", "img/unused.gif", "private/secret.txt"}},
        {"include .gif and .PDF",
         [](TOFAMain& o) {
             o.FileTypeMode = 1;
             o.IncludeTypes = ".gif,.PDF";
         },
         {"files/report.pdf", "img/unused.gif"}},
        {"exclude .htm and .txt", [](TOFAMain& o) {
             o.FileTypeMode = 2;
             o.ExcludeTypes = ".htm,.txt";
         },
         {"README", "files/report.pdf", "img/unused.gif"}},
        // The mode's other list plays no part.
        {"any other mode", [](TOFAMain& o) {
             o.FileTypeMode = 7;
             o.IncludeTypes = ".gif";
             o.ExcludeTypes = ".htm";
         },
         kAllOrphans},
    };
    for (const Case& c : cases) {
        const Outcome r = Analyse(site, c.set);
        ASSERT_TRUE(r.Succeeded) << c.what << ": " << r.Error;
        EXPECT_EQ(Names(r), c.orphans) << c.what;
    }
    // The excluded folders are logged in their full form.
    Analyse(site, [](TOFAMain& o) { o.ExcludedFolderText = "private,/srv/x"; });
    const std::string log = site.dir.read("app/ofa_scan.log");
    EXPECT_NE(log.find("Folders being Excluded from Analysis\r\n" + site.root + "private\r\n/srv/x\r\n"),
              std::string::npos)
        << log;
}

TEST(OrphanAnalysis, AnEmptyWebPageListReadsNoPageAndAMissingOneTheBuiltInExtensions) {
    const auto images = [](TOFAMain& o) {
        o.FileTypeMode = 1;
        o.IncludeTypes = ".png,.gif";
    };
    Site emptied;
    emptied.dir.write("app/Lists/webext.lls", "");
    const Outcome none = Analyse(emptied, images);
    ASSERT_TRUE(none.Succeeded);
    EXPECT_EQ(Names(none), (V{"img/Pic.png", "img/logo.gif", "img/pic.png", "img/unused.gif"}));

    Site listed;
    const Outcome withList = Analyse(listed, images);
    Site missing;
    std::filesystem::remove(missing.app + "Lists/webext.lls");
    const Outcome builtIn = Analyse(missing, images);
    ASSERT_TRUE(builtIn.Succeeded);
    EXPECT_EQ(Names(builtIn), Names(withList));
    EXPECT_LT(Names(builtIn).size(), Names(none).size());
}

TEST(OrphanAnalysis, AnEmptySiteSucceedsWithNoEntries) {
    Site site;
    std::filesystem::create_directories(site.dir.path() + "/empty");
    const Outcome r = Analyse(site, [&site](TOFAMain& o) { o.LocalStartFolder = site.dir.path() + "/empty/"; },
                          site.dir.path() + "/empty/");
    EXPECT_TRUE(r.Succeeded) << r.Error;
    EXPECT_TRUE(r.Entries.empty());
}

TEST(OrphanAnalysis, AStartFolderThatCannotBeListedEndsTheRunWithAnError) {
    Site site;
    const Outcome r = Analyse(site, [&site](TOFAMain& o) { o.LocalStartFolder = site.dir.path() + "/nowhere/"; });
    EXPECT_FALSE(r.Succeeded);
    EXPECT_TRUE(r.Entries.empty());
    EXPECT_FALSE(r.Closed);   // the window stays open and shows why
    EXPECT_EQ(r.Status.rfind("** ERROR - The starting folder could not be listed: " + site.dir.path() + "/nowhere/", 0),
              0u)
        << r.Status;
    const std::string log = site.dir.read("app/ofa_scan.log");
    EXPECT_NE(log.find("** ERROR - The starting folder could not be listed"), std::string::npos);
    EXPECT_EQ(log.find(kOfaRunComplete), std::string::npos);
}

namespace {

// Stops the run from inside its event processing once test() holds, as the Stop button does.
void StopWhen(TOFAMain& o, std::function<bool(TOFAMain&)> test) {
    plat::Application::QueueCall(
        [&o, test] {
            if (test(o))
                o.Button1Click();
            else
                StopWhen(o, test);
        },
        &o);
}

}  // namespace

TEST(OrphanAnalysis, StopInEveryPhaseEndsTheRunWithoutResults) {
    Site site;
    struct Case {
        const char* phase;
        std::function<void(TOFAMain&)> set;
        bool pagesRead;
    } cases[] = {
        {"folder pass, jobs running",
         [](TOFAMain& o) { StopWhen(o, [](TOFAMain& c) { return c.RunningJobs() > 0; }); }, false},
        {"default pages",
         [](TOFAMain& o) {
             o.LocalDefaultPage = "index.htm";
             o.OnStatusText = [&o](const std::string& s) {
                 if (s == kOfaAnalysing) o.Button1Click();
             };
         },
         false},
        {"page pass, jobs running",
         [](TOFAMain& o) {
             o.OnStatusText = [&o](const std::string& s) {
                 if (s == kOfaAnalysing) StopWhen(o, [](TOFAMain& c) { return c.RunningJobs() > 0; });
             };
         },
         false},
        {"details",
         [](TOFAMain& o) {
             o.OnStatusText = [&o](const std::string& s) {
                 if (s == kOfaFinishing) o.Button1Click();
             };
         },
         true},
    };
    for (const Case& c : cases) {
        const Outcome r = Analyse(site, c.set, "", {"-vtqdebug"});
        EXPECT_FALSE(r.Succeeded) << c.phase;
        EXPECT_TRUE(r.Entries.empty()) << c.phase;
        EXPECT_EQ(r.Status, kOfaStopping) << c.phase;
        EXPECT_TRUE(r.Error.empty()) << c.phase;
        const std::string log = site.dir.read("app/ofa_scan.log");
        EXPECT_EQ(log.find(kOfaCompleted), std::string::npos) << c.phase;
        // The debug trace holds the lines of the pages whose results were taken.
        EXPECT_EQ(std::filesystem::exists(site.app + "ofa_debug.log"), c.pagesRead) << c.phase;
    }
}

TEST(OrphanAnalysis, AStopBeforeTheRunStartsSkipsItAndTheDebugSwitchCountsOnlyExactly) {
    Site site;
    TOFAMain early(site.app);
    early.LocalStartFolder = site.root;
    early.FormShow();
    early.Button1Click();
    early.WMRunAnalysis();
    EXPECT_FALSE(early.AnalysisSucceeded);
    EXPECT_TRUE(early.CandidateFiles.Empty());
    EXPECT_TRUE(early.TakeFirstActivation());
    EXPECT_FALSE(early.TakeFirstActivation());

    for (const auto& [args, on] : std::vector<std::pair<V, bool>>{
             {{"-vtqdebug"}, true}, {{" -vtqdebug "}, true}, {{"-VTQDEBUG"}, false}, {{"x", "-vtqdebugx"}, false}}) {
        TOFAMain o(site.app, args);
        EXPECT_EQ(o.DebugTrace, on) << args.back();
    }
    // With the switch and logging, each page read leaves its trace in the debug log.
    const Outcome r = Analyse(site, [](TOFAMain&) {}, "", {"-vtqdebug"});
    ASSERT_TRUE(r.Succeeded);
    const std::string trace = site.dir.read("app/ofa_debug.log");
    EXPECT_NE(trace.find("BaseURI - http://www.example.test/docs/a.htm\r\n\t../index.htm"), std::string::npos) << trace;
    EXPECT_NE(trace.find("\t\t\t" + site.root + "img/logo.gif<|img|>"), std::string::npos) << trace;
}

// The same site served by FTP.
class FtpAnalysis : public ::testing::Test {
protected:
    void SetUp() override { server = std::make_unique<TestFtpServer>(site.dir.path(), kUser, kPassword); }
    std::function<void(TOFAMain&)> Ftp(std::function<void(TOFAMain&)> more = {}) {
        return [this, more](TOFAMain& o) {
            o.AnalysisKind = 1;
            o.FtpServer = "127.0.0.1";
            o.FtpPort = server->Port();
            o.FtpStartPath = "www/";
            if (more) more(o);
        };
    }
    std::string Root() const { return server->Origin() + "/www/"; }
    Site site;
    std::unique_ptr<TestFtpServer> server;
};

TEST_F(FtpAnalysis, TheServedSiteGivesTheSameOrphansAsTheLocalOne) {
    const Outcome local = Analyse(site, [](TOFAMain&) {});
    const Outcome ftp = Analyse(site, Ftp(), Root());
    ASSERT_TRUE(ftp.Succeeded) << ftp.Error << server->Log();
    EXPECT_EQ(Names(ftp), Names(local));
    // Extension and size as listed; the time in the server listing's form (UTC; a file older
    // than half a year is listed with its date only).
    EXPECT_EQ(ftp.Entries.at("img/unused.gif"), ".gif,77,\"05/03/2003 00:00:00\"");
    EXPECT_EQ(ftp.Entries.at("files/report.pdf"), ".pdf,4321,\"14/07/2011 00:00:00\"");
    EXPECT_EQ(ftp.Entries.at("README").substr(0, 3), ",1,");
    // The detail file lived only for the run.
    EXPECT_FALSE(std::filesystem::exists(site.app + "~tmp/~ftpofatmp"));

    // Excluded folders: an FTP entry names a folder only with its trailing "/".
    struct Case {
        std::string excluded;
        bool secretGone;
    } cases[] = {{"private/", true}, {"/www/private/", true}, {"private", false}, {Root() + "private/", true}};
    for (const Case& c : cases) {
        const Outcome r = Analyse(site, Ftp([&c](TOFAMain& o) {
                                  o.ExcludedFolderText = c.excluded;
                                  o.MaxJobs = 2;
                              }),
                              Root());
        ASSERT_TRUE(r.Succeeded) << c.excluded << r.Error;
        EXPECT_EQ(r.Entries.count("private/secret.txt") == 0, c.secretGone) << c.excluded;
    }
}

TEST_F(FtpAnalysis, AWrongPasswordEndsTheRunWithAnErrorAndNeverLogsThePassword) {
    const Outcome r = Analyse(site, Ftp([](TOFAMain& o) { o.FtpPassword = "wrong-pw-5d2"; }), Root());
    EXPECT_FALSE(r.Succeeded);
    EXPECT_TRUE(r.Entries.empty());
    EXPECT_FALSE(r.Closed);
    EXPECT_EQ(r.Status.rfind("** ERROR - The starting folder could not be listed: " + Root() + "\r\n", 0), 0u)
        << r.Status;
    const std::string log = site.dir.read("app/ofa_scan.log");
    EXPECT_NE(log.find("** ERROR - "), std::string::npos);
    EXPECT_EQ(log.find("wrong-pw-5d2"), std::string::npos);
    EXPECT_EQ(r.Status.find("wrong-pw-5d2"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(site.app + "~tmp/~ftpofatmp"));

    // A start path that does not exist fails the same way.
    const Outcome gone = Analyse(site, Ftp([](TOFAMain& o) { o.FtpStartPath = "/nothing/here/"; }),
                             server->Origin() + "/nothing/here/");
    EXPECT_FALSE(gone.Succeeded);
    EXPECT_FALSE(gone.Error.empty());
}

TEST_F(FtpAnalysis, StopStartsNoFurtherJobAndWaitsForTheRunningOne) {
    const auto count = [this](const std::string& verb) {
        const auto cmds = server->Commands();
        return std::count_if(cmds.begin(), cmds.end(), [&verb](const std::string& c) { return c.rfind(verb, 0) == 0; });
    };
    // One job at a time: Stop comes while the first subfolder is listed, with four more
    // waiting; none of them is listed.
    const std::string root = Root();
    const Outcome folders = Analyse(site, Ftp([&root](TOFAMain& o) {
                                        o.MaxJobs = 1;
                                        StopWhen(o, [&root](TOFAMain& c) {
                                            for (const char* f : {"docs/", "files/", "img/", "private/", "sub/"})
                                                if (c.IsQueued(root + f)) return c.RunningJobs() > 0;
                                            return false;
                                        });
                                    }),
                                    Root());
    EXPECT_FALSE(folders.Succeeded);
    EXPECT_EQ(count("LIST") + count("MLSD"), 2) << server->Log();
    EXPECT_EQ(count("RETR"), 0);

    // In the page pass, the page being read is the only one downloaded.
    const auto listed = count("LIST") + count("MLSD");
    const Outcome pages = Analyse(site, Ftp([](TOFAMain& o) {
                                      o.MaxJobs = 1;
                                      o.OnStatusText = [&o](const std::string& s) {
                                          if (s == kOfaAnalysing)
                                              StopWhen(o, [](TOFAMain& c) { return c.RunningJobs() > 0; });
                                      };
                                  }),
                                  Root());
    EXPECT_FALSE(pages.Succeeded);
    EXPECT_TRUE(pages.Entries.empty());
    EXPECT_GT(count("LIST") + count("MLSD"), listed + 5);
    EXPECT_EQ(count("RETR"), 1) << server->Log();
}

TEST(OrphanAnalysisFtp, AServerThatNeverAnswersEndsTheRunWithAnErrorAfterTheTimeOut) {
    Site site;
    // A listening socket that nobody serves: connections complete, no greeting ever comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 16), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);

    const auto t0 = std::chrono::steady_clock::now();
    const Outcome r = Analyse(
        site,
        [port](TOFAMain& o) {
            o.AnalysisKind = 1;
            o.FtpServer = "127.0.0.1";
            o.FtpPort = port;
            o.FtpStartPath = "/";
            o.Timeout = 2;
        },
        "ftp://127.0.0.1:" + std::to_string(port) + "/");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::close(fd);
    EXPECT_FALSE(r.Succeeded);
    EXPECT_NE(r.Error.find("could not be listed"), std::string::npos) << r.Error;
    EXPECT_LT(secs, 15.0);
}
