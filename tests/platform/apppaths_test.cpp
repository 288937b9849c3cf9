/*
 * Checks where the program keeps its files: how Windows-style relative paths map below the program
 * folder, how that folder is chosen, and where the configuration folder lies. The tests that
 * change HOME and the XDG variables alter state shared by the whole process, so they hold EnvGuard
 * objects that put the old values back. Expected paths are built from temporary folders, from the
 * folder of the test program, or from the account's entry in the password database.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

#include "platform/apppaths.h"
#include "platform/configdir.h"
#include "tests/support/tempdir.h"

using namespace plat;

TEST(AppPath, MapsWindowsPathsBelowAppFolder) {
    // Backslashes become slashes and a final separator is kept. A first segment spelled "lists" in
    // any case becomes "Lists", so "LISTS\webext.lls" finds the same folder on a file system that
    // tells case apart.
    struct Case {
        const char* rel;
        const char* want;
    } cases[] = {
        {"Lists\\starturls.txt", "/app/Lists/starturls.txt"},
        {"lists\\jslinks.lls", "/app/Lists/jslinks.lls"},
        {"LISTS\\webext.lls", "/app/Lists/webext.lls"},
        {"lists", "/app/Lists"},
        {"lists\\", "/app/Lists/"},
        {"~tmp\\crwltmp\\", "/app/~tmp/crwltmp/"},
        {"syss\\queue.db", "/app/syss/queue.db"},
        {"Results\\", "/app/Results/"},
        {"formdata.xml", "/app/formdata.xml"},
        {"listsx\\a", "/app/listsx/a"},            // only the whole first segment is folded
        {"Reports\\lists\\a", "/app/Reports/lists/a"},
        {"\\Lists\\a", "/app/Lists/a"},           // a leading separator stays below appFolder
        {"Templates/x.htm", "/app/Templates/x.htm"},
        {"", "/app/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppPath("/app/", c.rel), c.want) << c.rel;
        EXPECT_EQ(AppPath("/app", c.rel), c.want) << c.rel << " (appFolder without slash)";
    }
}

TEST(AppFolder, ExecutableFolderWhenWritable) {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    // The test program's own folder is expected only if it can be written to; otherwise the choice
    // would fall on the data home and the next check would fail for the wrong reason.
    ASSERT_EQ(::access(exe.c_str(), W_OK), 0);
    EXPECT_EQ(DefaultAppFolder("prowlscan"), exe + "/");

    testsupport::TempDir dir;
    EXPECT_EQ(AppFolderFor(dir.path(), "prowlscan"), dir.path() + "/");
    EXPECT_EQ(AppFolderFor(dir.path() + "/", "prowlscan"), dir.path() + "/");
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // The value is copied because a later setenv may invalidate the pointer from getenv. The name
    // is kept as a pointer only, so it must outlive the guard, as a string literal does.
    explicit EnvGuard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (had_) old_ = v;
    }
    ~EnvGuard() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Tells an unset variable from an empty one, so the destructor removes what was not there
    // instead of leaving it set to "".
    bool had_;
    std::string old_;
};

TEST(AppFolder, DataHomeWhenExecutableFolderUnusable) {
    // The guards must exist before the first setenv, or they would save the test's own values.
    EnvGuard g1("XDG_DATA_HOME"), g2("HOME");
    testsupport::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    std::string want = dir.path() + "/rivmend/";
    // A folder that does not exist cannot be used, so the choice moves on to XDG_DATA_HOME, and
    // the program's folder below it is created on the way.
    EXPECT_EQ(AppFolderFor(dir.file("missing"), "rivmend"), want);
    EXPECT_TRUE(std::filesystem::is_directory(want));
    EXPECT_EQ(DataHomeAppFolder("rivmend"), want);

    ::setenv("HOME", dir.path().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(AppFolderFor("", "prowlscan"), dir.path() + "/.local/share/prowlscan/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/.local/share/prowlscan"));
}

TEST(ConfigFolder, XdgValueOrTheAccountsHomeFolder) {
    EnvGuard g1("XDG_CONFIG_HOME"), g2("HOME");
    testsupport::TempDir dir;
    // Last resort when neither variable gives an absolute path. The expected text is built from
    // the same entry, so the test stops if that entry is unusable.
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
    const std::string account = std::string(pw->pw_dir) + "/.config/QNBK/";
    struct Case {
        const char* xdg;    // null: unset
        const char* home;   // null: unset; "{dir}" the temp folder
        std::string want;
    };
    // The rows follow the order of preference: an absolute XDG_CONFIG_HOME wins over HOME, then
    // comes .config below an absolute HOME, then the account's folder. Empty and relative values
    // count as unset.
    const Case cases[] = {
        {"{dir}", "/nowhere", dir.path() + "/QNBK/"},
        {nullptr, "{dir}", dir.path() + "/.config/QNBK/"},
        {"", "{dir}", dir.path() + "/.config/QNBK/"},
        // A relative value is no base folder; without a home the account's own is used,
        // never a folder that every user may write to.
        {"relative/cfg", "{dir}", dir.path() + "/.config/QNBK/"},
        {nullptr, nullptr, account},
        {nullptr, "", account},
        {nullptr, "relative", account},
    };
    for (const auto& c : cases) {
        auto set = [&](const char* name, const char* v) {
            if (!v)
                ::unsetenv(name);
            else
                ::setenv(name, std::string(v) == "{dir}" ? dir.path().c_str() : v, 1);
        };
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(QnbkConfigFolder(), c.want) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}
