#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files.h"
#include "platform/registry.h"
#include "tests/support/tempdir.h"

using namespace plat;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // The final 1 overwrites a value already in the environment; without it the tests could touch
    // the user's real configuration.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        // Only the path is set here. The QNBK folder does not exist yet, so a test that plants its
        // own file has to create the folder first.
        file = dir.file("QNBK/registry");
    }
    // The hook outlives any TRegistry object, so one left set would run in the commits of later
    // tests.
    void TearDown() override { SetRegistryCommitHook(nullptr); }

    // With keys true this lists the subkeys of the current key, otherwise its values, in the order
    // the registry reports them.
    std::vector<std::string> Names(TRegistry& r, bool keys) {
        TStringList l;
        if (keys)
            r.GetKeyNames(l);
        else
            r.GetValueNames(l);
        return l.ToVector();
    }

    testsupport::TempDir dir;
    std::string file;
};

// Waits (bounded) for a child process; kills it when it overstays. Returns its wait status.
int WaitChild(pid_t pid, int seconds = 60) {
    int status = 0;
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // WNOHANG makes waitpid return 0 while the child still runs; its pid or an error ends the
    // loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "child " << pid << " did not finish in time";
            // The killed child has already been reaped by the blocking waitpid. On Linux, -1 reads
            // as neither a normal exit nor a death by signal, so the callers' status checks fail
            // as well.
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

// Needs the parent folder to exist, since directory_iterator throws otherwise. Comparing rfind
// from position 0 with 0 is a starts-with test, so "registry" itself is not listed.
std::vector<std::string> TempFilesBeside(const std::string& file) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        if (e.path().filename().string().rfind("registry.tmp-", 0) == 0) out.push_back(e.path());
    return out;
}

}  // namespace

TEST_F(RegistryTest, DefaultFileIsUnderXdgConfigHome) {
    EXPECT_EQ(DefaultRegistryFile(), dir.path() + "/QNBK/registry");
    {
        // Without a path the object uses the default file. Leaving the scope commits, creating
        // both the QNBK folder and the file.
        TRegistry r;
        ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix\\", true));
        r.WriteString("levels", "3");
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // 077 masks all permission bits of group and others; a mode such as 0600 leaves 0.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the registry file is readable by others";
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    {
        TRegistry r(file);
        // With false a missing key is reported and not created; the same call with true then makes
        // the whole path.
        EXPECT_FALSE(r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", false));
        ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", true));
        EXPECT_EQ(r.CurrentPath(), "\\SOFTWARE\\QNBK\\Prowlix");
        r.WriteString("TimeOut", "30");
        r.WriteString("timeout", "45");  // the same value, spelt otherwise
        r.WriteString("ProxyIP", "");
        EXPECT_EQ(r.ReadString("TIMEOUT"), "45");
        EXPECT_TRUE(r.ValueExists("proxyip"));
        EXPECT_FALSE(r.ValueExists("proxy"));
        // A missing value reads as "", just like the stored empty ProxyIP, so only ValueExists can
        // tell the two apart.
        EXPECT_EQ(r.ReadString("missing"), "");
        // The second write changed the data but not the spelling, and values are listed in the
        // order they were first written, not alphabetically.
        EXPECT_EQ(Names(r, false), (std::vector<std::string>{"TimeOut", "ProxyIP"}));
        r.CloseKey();
    }
    TRegistry r(file);
    // The leading backslash may be left out when no key is open, and a trailing one is ignored.
    ASSERT_TRUE(r.OpenKey("software\\qnbk\\PROWLIX\\", false));
    EXPECT_EQ(r.ReadString("timeout"), "45");
    ASSERT_TRUE(r.OpenKey("\\", false));
    EXPECT_EQ(Names(r, true), std::vector<std::string>{"SOFTWARE"});
    EXPECT_TRUE(r.KeyExists("\\Software\\Qnbk"));
    EXPECT_FALSE(r.KeyExists("\\Software\\Qnbk\\Updater"));
}

TEST_F(RegistryTest, SubkeysInCaseInsensitiveOrderAndDeletedWithTheirSubkeys) {
    TRegistry r(file);
    // The last path finds the existing "Alpha" through its other spelling and creates the missing
    // middle key "deep" on the way.
    for (const char* p : {"beta", "Alpha", "gamma", "_under", "Beta2", "alpha\\deep\\deeper"})
        ASSERT_TRUE(r.OpenKey(std::string("\\SOFTWARE\\QNBK\\Prowlix\\Projects\\") + p, true));
    ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix\\Projects", false));
    // "_under" comes last because letters compare as capitals: "_" is 0x5F, above "Z" at 0x5A but
    // below "a" at 0x61.
    EXPECT_EQ(Names(r, true),
              (std::vector<std::string>{"Alpha", "beta", "Beta2", "gamma", "_under"}));
    r.CloseKey();

    EXPECT_TRUE(r.DeleteKey("\\SOFTWARE\\QNBK\\Prowlix\\Projects\\ALPHA"));
    EXPECT_FALSE(r.KeyExists("\\SOFTWARE\\QNBK\\Prowlix\\Projects\\alpha\\deep"));
    // The key went with the first call, so a second delete returns false; the root cannot be
    // deleted at all.
    EXPECT_FALSE(r.DeleteKey("\\SOFTWARE\\QNBK\\Prowlix\\Projects\\alpha"));
    EXPECT_FALSE(r.DeleteKey("\\"));
    // Commits the deletion while r is still alive, before the second object looks.
    r.Flush();

    TRegistry other(file);
    ASSERT_TRUE(other.OpenKeyReadOnly("\\SOFTWARE\\QNBK\\Prowlix\\Projects"));
    EXPECT_EQ(Names(other, true), (std::vector<std::string>{"beta", "Beta2", "gamma", "_under"}));
    // A key opened read-only refuses writes with an exception, while opening a missing key merely
    // returns false.
    EXPECT_THROW(other.WriteString("x", "y"), ERegistryError);
    EXPECT_FALSE(other.OpenKeyReadOnly("\\SOFTWARE\\QNBK\\Prowlix\\Projects\\alpha"));
}

TEST_F(RegistryTest, BadKeyNamesAreRefused) {
    TRegistry r(file);
    // Refused are a slash, two dots in a row, an empty part and control bytes including DEL. The
    // NUL is appended as a char because a plain literal would end at it.
    const std::vector<std::string> bad = {
         "\\SOFTWARE\\a/b", "\\SOFTWARE\\..", "\\SOFTWARE\\x..y", "\\SOFTWARE\\\\Twice",
          std::string("\\SOFTWARE\\a") + '\0' + "b", "\\SOFTWARE\\tab\there", "\\SOFTWARE\\lf\n",
          "\\SOFTWARE\\del\x7f"};
    for (const std::string& key : bad) {
        EXPECT_THROW(r.OpenKey(key, true), ERegistryError) << key;
        EXPECT_THROW(r.KeyExists(key), ERegistryError) << key;
        EXPECT_THROW(r.DeleteKey(key), ERegistryError) << key;
    }
    // The refused OpenKey calls must not leave a half-opened key behind.
    EXPECT_FALSE(r.HasCurrentKey());
    EXPECT_THROW(r.WriteString("v", "x"), ERegistryError);  // no key open
    // With nothing pending, Flush must not even create the file.
    r.Flush();
    EXPECT_FALSE(std::filesystem::exists(file)) << "a refused name wrote something";
}

TEST_F(RegistryTest, AnyBytesSurviveInNamesAndValues) {
    // Several entries imitate the file's own syntax: "K fake" and "V x=y" look like records, and
    // "\\x3D" like an escape. Unless escaped on writing they would be read back as something else.
    // The explicit length 10 keeps the bytes after the NUL.
    const std::string tricky[] = {
        "", "a=b", "back\\slash", "\\x3D", "cr\rlf\n", std::string("nul\0inside", 10),
        "\x01\x1f\x7f", "latin \xe9\xff", "K fake", "V x=y", "trailing blank ",
    };
    {
        TRegistry r(file);
        ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Bytes = ok", true));
        for (size_t i = 0; i < std::size(tricky); ++i) {
            // The prefix gives the empty entry a nonempty value name.
            r.WriteString("n" + tricky[i], tricky[i]);
        }
    }
    TRegistry r(file);
    ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Bytes = ok", false));
    for (const std::string& s : tricky) {
        EXPECT_TRUE(r.ValueExists("n" + s)) << s;
        EXPECT_EQ(r.ReadString("n" + s), s);
    }
    // An equal count shows that no two names merged and no extra record appeared.
    EXPECT_EQ(Names(r, false).size(), std::size(tricky));
}

TEST_F(RegistryTest, ObjectsOfOneProcessSeeEachOthersWritesAtOnce) {
    TRegistry writer(file);
    ASSERT_TRUE(writer.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", true));
    // Neither closed nor flushed, yet the second object must read it; the delete below checks the
    // opposite direction.
    writer.WriteString("lasturl", "http://127.0.0.1/");
    TRegistry reader(file);
    ASSERT_TRUE(reader.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", false));
    EXPECT_EQ(reader.ReadString("lasturl"), "http://127.0.0.1/");
    EXPECT_TRUE(reader.DeleteValue("LastUrl"));
    EXPECT_FALSE(writer.ValueExists("lasturl"));
    EXPECT_FALSE(reader.DeleteValue("LastUrl"));
}

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverReplaced) {
    // An empty file counts as damaged, unlike an absent one, which opens as a new registry. The
    // cut-off case lacks only its final newline, and "a" and "A" repeat because names ignore case.
    const std::string cases[] = {
        "",                                        // empty
        "something else\n",                        // not ours
        "QNBK registry 1\nK SOFTWARE\nV novalue\n", // no "="
        "QNBK registry 1\nK SOFTWARE\nV a=b",       // cut off
        "QNBK registry 1\nK SOFTWARE\nV a=\\q\n",   // bad escape
        "QNBK registry 1\nK SOFT/WARE\n",           // bad key name
        "QNBK registry 1\nX what\n",                // unknown line
        "QNBK registry 1\nK A\nV a=1\nV A=2\n",     // repeated value
    };
    for (const std::string& bad : cases) {
        std::filesystem::create_directories(dir.file("QNBK"));
        WriteFileAtomic(file, bad);
        TRegistry r(file);
        // Even with permission to create, a damaged file must not be taken for an empty registry,
        // or the next commit would wipe what is left in it.
        EXPECT_THROW(r.OpenKey("\\SOFTWARE", true), ERegistryError) << bad;
        EXPECT_THROW(r.KeyExists("\\SOFTWARE"), ERegistryError) << bad;
        EXPECT_EQ(ReadFileBytes(file), bad);
    }
}

TEST_F(RegistryTest, DamagedFileIsSetAsideOnceAndTheNextSaveWritesASoundOne) {
    struct Case {
        std::string bytes;
        const char* line;
    };
    const Case cases[] = {
        {"", "(line 1)"},
        {"something else\n", "(line 1)"},
        {"QNBK registry 1\nK SOFTWARE\nV novalue\n", "(line 3)"},
        {"QNBK registry 1\nK A\nV a=1\nV A=2\n", "(line 4)"},
    };
    std::filesystem::create_directories(dir.file("QNBK"));
    EXPECT_EQ(SetAsideDamagedRegistry(file), "");   // no file: nothing to report
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::filesystem::remove(file + ".damaged");
        WriteFileAtomic(file, c.bytes);
        const std::string report = SetAsideDamagedRegistry(file);
        EXPECT_NE(report.find("\"" + file + "\" is damaged " + c.line), std::string::npos) << report;
        EXPECT_NE(report.find(file + ".damaged"), std::string::npos) << report;
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(ReadFileBytes(file + ".damaged"), c.bytes);   // kept, byte for byte
        EXPECT_EQ(SetAsideDamagedRegistry(file), "");          // reported once

        TRegistry r(file);
        EXPECT_FALSE(r.KeyExists("\\SOFTWARE\\A"));   // the settings start empty
        ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK", true));
        r.WriteString("a", "1");
        r.CloseKey();
        TRegistry fresh(file);
        ASSERT_TRUE(fresh.OpenKey("\\SOFTWARE\\QNBK", false));
        EXPECT_EQ(fresh.ReadString("a"), "1");
        EXPECT_EQ(SetAsideDamagedRegistry(file), "");   // the new file is sound
        std::filesystem::remove(file);
    }

    // A second damaged file keeps the first one's copy.
    std::filesystem::remove(file + ".damaged");
    WriteFileAtomic(file, "first\n");
    EXPECT_NE(SetAsideDamagedRegistry(file), "");
    WriteFileAtomic(file, "second\n");
    const std::string report = SetAsideDamagedRegistry(file);
    EXPECT_NE(report.find(file + ".damaged.2"), std::string::npos) << report;
    EXPECT_EQ(ReadFileBytes(file + ".damaged"), "first\n");
    EXPECT_EQ(ReadFileBytes(file + ".damaged.2"), "second\n");

    // A file that cannot be read at all (a folder in its place) is set aside too.
    std::filesystem::create_directories(file);
    EXPECT_NE(SetAsideDamagedRegistry(file).find("Cannot read"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(file + ".damaged.3"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(RegistryTest, FileDamagedBeforeACommitKeepsTheFileAndThePendingChange) {
    TRegistry r(file);
    ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK", true));
    r.WriteString("a", "1");
    // Nothing has been committed yet, so the folder may still be missing.
    std::filesystem::create_directories(dir.file("QNBK"));
    WriteFileAtomic(file, "garbage\n");  // e.g. edited by hand meanwhile
    // The commit re-reads the file, meets the garbage and throws before replacing anything.
    EXPECT_THROW(r.Flush(), ERegistryError);
    EXPECT_EQ(ReadFileBytes(file), "garbage\n");
    // With the file gone the commit starts from an empty registry and can apply the pending
    // change.
    std::filesystem::remove(file);
    r.Flush();  // the change was kept and goes out now
    TRegistry fresh(file);
    ASSERT_TRUE(fresh.OpenKey("\\SOFTWARE\\QNBK", false));
    EXPECT_EQ(fresh.ReadString("a"), "1");
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    {
        TRegistry seed(file);
        ASSERT_TRUE(seed.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", true));
        seed.WriteString("kept", "yes");
    }
    // Three children with 40 writes each make 120 commits competing for one file.
    constexpr int kChildren = 3, kWrites = 40;
    std::vector<pid_t> kids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child must not return into the test runner. Exceptions become exit code 1, and
            // _exit ends the process without running the copied fixture's teardown and
            // destructors.
            int rc = 0;
            try {
                for (int i = 0; i < kWrites; ++i) {
                    TRegistry r(file);  // a commit per write: lock, re-read, apply, rename
                    r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix\\Projects\\p" + std::to_string(c), true);
                    // Values are unique across children, as i stays below 1000: child 2, write 7
                    // stores 2007.
                    r.WriteString("v" + std::to_string(i), std::to_string(c * 1000 + i));
                    r.CloseKey();
                }
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        kids.push_back(pid);
    }
    // Waiting begins only after all children are started, so their writes can overlap.
    for (pid_t pid : kids) {
        int st = WaitChild(pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "child failed";
    }
    TRegistry r(file);
    ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", false));
    EXPECT_EQ(r.ReadString("kept"), "yes");
    // A commit based on stale contents would drop another child's key or an earlier value, and
    // show here as an empty string.
    for (int c = 0; c < kChildren; ++c) {
        ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix\\Projects\\p" + std::to_string(c), false));
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(r.ReadString("v" + std::to_string(i)), std::to_string(c * 1000 + i))
                << "child " << c << " write " << i;
    }
}

TEST_F(RegistryTest, ProcessKilledBetweenTempFileAndRenameLeavesTheOldFile) {
    {
        TRegistry r(file);
        ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Updater", true));
        r.WriteString("pxh", "old");
    }
    const std::string before = ReadFileBytes(file);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set after the fork, so only the child's copy is affected. The hook runs once the temp
        // file is written but before the rename, and SIGKILL cannot be caught, so no cleanup
        // happens.
        SetRegistryCommitHook([] { ::raise(SIGKILL); });
        TRegistry r(file);
        r.OpenKey("\\SOFTWARE\\QNBK\\Updater", true);
        r.WriteString("pxh", "new");
        r.Flush();
        ::_exit(3);  // not reached
    }
    int st = WaitChild(pid);
    ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL);
    EXPECT_EQ(TempFilesBeside(file).size(), 1u) << "the child did not die mid-write";
    EXPECT_EQ(ReadFileBytes(file), before);

    TRegistry r(file);  // the lock died with the child: writing works at once
    ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Updater", false));
    EXPECT_EQ(r.ReadString("pxh"), "old");
    // This commit has two jobs: adding pxu next to the untouched pxh, and clearing away the temp
    // file the dead child left.
    r.WriteString("pxu", "user");
    r.Flush();
    TRegistry again(file);
    ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\QNBK\\Updater", false));
    EXPECT_EQ(again.ReadString("pxu"), "user");
    EXPECT_EQ(again.ReadString("pxh"), "old");
    EXPECT_TRUE(TempFilesBeside(file).empty()) << "the dead writer's temp file stayed";
}

TEST_F(RegistryTest, UnreadableFileIsAnError) {
    std::filesystem::create_directories(file);  // a folder where the file should be
    TRegistry r(file);
    // The path exists but cannot be read as a file, which must not pass for a missing registry.
    EXPECT_THROW(r.OpenKey("\\SOFTWARE", true), ERegistryError);
}

// A scratch copy skips the sync to disk only: it is written whole, owner-only, through a temp
// file, and a commit that fails leaves the old copy as it was.
TEST_F(RegistryTest, ScratchCopyIsWrittenWholeAndPrivateAndAFailedCommitKeepsTheOldCopy) {
    const std::string scratch = dir.file("tmp/scan-registry.1");
    std::filesystem::create_directories(dir.file("tmp"));
    SetRegistryScratch(scratch);
    for (const std::string& f : {file, scratch}) {
        TRegistry r(f);
        ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", true));
        r.WriteString("UserWeb", "someone");
        r.WriteString("Long", std::string(5000, 'v'));
        r.CloseKey();
    }
    EXPECT_EQ(ReadFileBytes(scratch), ReadFileBytes(file));
    struct stat st {};
    ASSERT_EQ(::stat(scratch.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string before = ReadFileBytes(scratch);

    // The copy may not grow beyond 8 KB while a larger value is committed.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        TRegistry r(scratch);
        if (r.OpenKey("\\SOFTWARE\\QNBK\\Prowlix", true)) {
            r.WriteString("Long", std::string(20000, 'w'));
            r.Flush();
        }
    } catch (const ERegistryError&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadFileBytes(scratch), before);
    for (auto& e : std::filesystem::directory_iterator(dir.file("tmp")))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}
