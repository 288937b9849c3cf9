// The scan tool killed mid-scan: the next run removes its registry copy and temp files, an
// interrupt or termination signal removes the copy at once, and files that hold settings are
// readable by their owner only.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/headlessscan.h"
#include "app/resultlist.h"
#include "app/scansettings.h"
#include "app/startup.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "tests/support/hostileserver.h"
#include "tests/support/tempdir.h"

extern char** environ;

namespace {

constexpr const char* kChildUrl = "PROWL_SCAN_CHILD_URL";
constexpr const char* kChildApp = "PROWL_SCAN_CHILD_APP";

int ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// This test program again, running only the scan of ScanToolChild with the given variables.
pid_t SpawnScanChild(const std::string& url, const std::string& appFolder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(kChildUrl) + "=" + url);
    env.push_back(std::string(kChildApp) + "=" + appFolder);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe", filter = "--gtest_filter=ScanToolChild.RunsTheScanItIsGiven";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        out.push_back(it->path().filename().string());
    return out;
}

}  // namespace

// Not a test of its own: the scan that the leftovers test starts in a child process and kills.
TEST(ScanToolChild, RunsTheScanItIsGiven) {
    const char* url = std::getenv(kChildUrl);
    const char* app = std::getenv(kChildApp);
    if (!url || !app) GTEST_SKIP() << "runs only as the child process of ScanToolLeftovers";
    plat::Application::SetUiThread();
    prowl::TResultList results(app);
    prowl::TScanOptions o;
    o.Url = url;
    o.Levels = 1;
    o.Performance = 0;
    prowl::RunHeadlessScan(o, app, results);
    std::_Exit(0);
}

TEST(ScanToolLeftovers, AKilledScanLeavesNothingAfterTheNextRunAndSettingsAreOwnerOnly) {
    testsupport::TempDir app, config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    plat::Application::SetUiThread();
    const std::string folder = app.path() + "/";
    {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(prowl::kProwlixKey, true));
        reg.WriteString("UserWeb", "someone");
        reg.CloseKey();
    }
    EXPECT_EQ(ModeOf(plat::DefaultRegistryFile()), 0600);

    testsupport::TestHostileServer srv;
    srv.Route("/", testsupport::THostileAnswer::Stall);
    const pid_t child = SpawnScanChild(srv.Url("/"), folder);
    ASSERT_GT(child, 0);
    const std::string copy = app.file("~tmp/" + prowl::ScanRegistryCopyName(child));
    // Mid-scan: the copy is made and the start page asked for.
    const bool running = WaitFor([&] { return srv.WaitForRequest("/", 0); }, 20000);
    EXPECT_TRUE(running);
    EXPECT_EQ(ModeOf(copy), 0600) << "the copy holds the settings";
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(running);
    EXPECT_TRUE(std::filesystem::exists(copy)) << "kill -9 leaves the copy";

    // What a killed write leaves, and the temp file of a write that still runs (this process).
    const std::string dead = ".tmp-" + std::to_string(child) + "-0";
    const std::string live = "other.txt.tmp-" + std::to_string(::getpid()) + "-5";
    app.write("~tmp/" + prowl::ScanRegistryCopyName(child) + dead, "x");
    app.write("Results/r.qbrklsr" + dead, "x");
    app.write("syss/sysmb.mdb" + dead, "x");
    app.write("~tmp/" + live, "x");

    // The next run.
    srv.Route("/", testsupport::THostileAnswer::Page, "<title>Back</title>");
    prowl::TResultList results(folder);
    prowl::TScanOptions o;
    o.Url = srv.Url("/");
    o.Levels = 0;
    o.Performance = 0;
    o.Pacing = false;
    const prowl::TScanSummary s = prowl::RunHeadlessScan(o, folder, results);
    plat::SetPacing(true);
    EXPECT_TRUE(s.Completed) << s.Error;
    for (const char* sub : {"~tmp", "Results", "syss", ""}) {
        for (const std::string& name : Names(app.file(sub))) {
            EXPECT_EQ(name.rfind("scan-registry.", 0), std::string::npos) << sub << "/" << name;
            EXPECT_EQ(name.find(dead), std::string::npos) << sub << "/" << name;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(app.file("~tmp/" + live))) << "a running writer's temp file stays";
    EXPECT_EQ(ModeOf(plat::DefaultRegistryFile()), 0600);

    // An interrupt or a termination signal: the scan tool removes its own copy.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        srv.Route("/", testsupport::THostileAnswer::Stall);
        const size_t before = srv.Requests().size();
        const pid_t again = SpawnScanChild(srv.Url("/"), folder);
        ASSERT_GT(again, 0);
        const std::string mine = app.file("~tmp/" + prowl::ScanRegistryCopyName(again));
        const bool started = WaitFor([&] { return srv.Requests().size() > before; }, 20000);
        EXPECT_TRUE(std::filesystem::exists(mine));
        ::kill(again, sig);
        ::waitpid(again, &status, 0);
        ASSERT_TRUE(started);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_FALSE(std::filesystem::exists(mine));
    }
    ::unsetenv("XDG_CONFIG_HOME");
}
