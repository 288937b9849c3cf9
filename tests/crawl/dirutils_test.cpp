/*
 * Checks the folder functions of crawl/DirUtils.h on real files: listings, tree deletion, the
 * read-only bit, sizes and dates. Apart from the suffix test, the tests fill a temporary folder,
 * call the functions and check the returned numbers and, where one is passed, the TStringList they
 * filled. The deletion tests then look at the disk again, to see what went and what had to stay.
 * Two tests put their calls under a time limit: the mixed listing in a detached thread and, when
 * run as root, the read-only folders in a child process.
 */
#include <gtest/gtest.h>

#include "crawl/DirUtils.h"
#include "tests/support/tempdir.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace prowl;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const TStringList& l) { return l.ToVector(); }

// The log line's text after its "dd/mm/yyyy hh:nn:ss" stamp and TAB; "?" when not stamped.
std::string Unstamped(const std::string& line) {
    // Each 'd' stands for one digit and the other characters must match exactly, so the stamp is
    // 20 characters long. Only the shape is checked: "99/99/9999 99:99:99" with its TAB would pass
    // too.
    const std::string form = "dd/dd/dddd dd:dd:dd\t";
    if (line.size() < form.size()) return "?" + line;
    for (size_t i = 0; i < form.size(); ++i) {
        bool ok = form[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == form[i];
        if (!ok) return "?" + line;
    }
    return line.substr(form.size());
}

// Sets access and modification time alike. A failed ASSERT leaves only this helper, so the calling
// test goes on with the old time.
void SetMtime(const std::string& path, std::time_t t) {
    timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The parts are read as local time, so tests that expect local dates hold in whatever time zone
// they run.
std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
    return static_cast<std::time_t>(plat::LocalDateTimeToUnix(plat::EncodeDateTime(y, mo, d, h, mi, s, 0)));
}

// A folder with files of mixed case, hidden entries, links, and a FIFO.
struct MixedFolder {
    // Must stay above root, whose initializer calls dir.file(): members are built in the order
    // they are declared.
    testsupport::TempDir dir;
    std::string root = dir.file("site");
    MixedFolder() {
        dir.write("site/b.htm", "b");
        dir.write("site/A.htm", "A");
        dir.write("site/a.htm", "a");
        dir.write("site/.hidden", "h");
        dir.write("site/sub/x.htm", "x");
        dir.write("site/.hsub/y.htm", "y");
        dir.write("outside/o.htm", "o");
        fs::create_symlink(dir.file("outside/o.htm"), root + "/link-to-file");
        fs::create_symlink(dir.file("outside"), root + "/link-to-dir");
        fs::create_symlink(dir.file("nowhere"), root + "/dangling");
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and does not
        // compile in a constructor.
        EXPECT_EQ(::mkfifo((root + "/fifo").c_str(), 0644), 0);
    }
};

}  // namespace

TEST(DirUtilsSuffixes, PathsAndUrls) {
    // An empty path stays empty; with a slash added it would name the root folder.
    EXPECT_EQ(AddBackslash(""), "");
    EXPECT_EQ(AddBackslash("/a"), "/a/");
    EXPECT_EQ(AddBackslash("/a/"), "/a/");
    EXPECT_EQ(AddSearchMask("/a"), "/a/*.*");
    EXPECT_EQ(AddUrlSlash(""), "");
    EXPECT_EQ(AddUrlSlash("http://h"), "http://h/");
    EXPECT_EQ(AddUrlSlash("http://h/"), "http://h/");
    // A closing backslash also counts as an ending, so no slash follows it.
    EXPECT_EQ(AddUrlSlash("http://h\\"), "http://h\\");
}

TEST(DirUtilsListing, SortedKindsHiddenLinksAndSpecialFiles) {
    MixedFolder f;
    // Run under a bound: a listing that opened the FIFO would block here.
    auto result = std::make_shared<std::promise<std::vector<std::vector<std::string>>>>();
    auto done = result->get_future();
    std::string root = f.root;
    // After a timeout the test returns while this thread may still be blocked, so it owns all it
    // uses: a copy of root and a share of the promise. A future from std::async would wait for its
    // task when destroyed and so defeat the limit.
    std::thread([result, root] {
        TStringList files, folders, entries;
        std::vector<std::vector<std::string>> r(4);
        // A braced list is evaluated from left to right, and the three calls fill the lists that
        // are copied below, so this line has to come first.
        r[3] = {std::to_string(ListFiles("", root, files)), std::to_string(ListSubfolders("pre", root, folders)),
                std::to_string(ListEntries("", root, entries))};
        r[0] = files.ToVector();
        r[1] = folders.ToVector();
        r[2] = entries.ToVector();
        result->set_value(r);
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "listing blocked";
    auto r = done.get();
    // Hidden files and a link to a file count as files. The dangling link, the link to a folder
    // and the FIFO are left out.
    EXPECT_EQ(r[0], (std::vector<std::string>{".hidden", "A.htm", "a.htm", "b.htm", "link-to-file"}));
    // The prefix is joined to the name with a slash. Unlike ListEntries below, ListSubfolders
    // leaves out the hidden folder .hsub.
    EXPECT_EQ(r[1], (std::vector<std::string>{"pre/sub"}));
    // Links are not followed here: all three are a File, whether they lead to a file, a folder or
    // nowhere.
    EXPECT_EQ(r[2], (std::vector<std::string>{".hidden=File", ".hsub=Directory", "A.htm=File", "a.htm=File",
                                              "b.htm=File", "dangling=File", "fifo=Other", "link-to-dir=File",
                                              "link-to-file=File", "sub=Directory"}));
    EXPECT_EQ(r[3], (std::vector<std::string>{"5", "1", "10"}));

    double c = 0, m = 0;
    int64_t size = 7;
    EXPECT_EQ(GetFileInfo(f.root + "/fifo", c, m, size), -1) << "a FIFO is not a file";
    EXPECT_FALSE(IsDirectory(f.root + "/fifo"));
    // IsDirectory does follow links, so it says yes to the entry that ListEntries calls a File.
    EXPECT_TRUE(IsDirectory(f.root + "/link-to-dir"));
}

TEST(DirUtilsListing, MissingAndEmptyFolders) {
    testsupport::TempDir dir;
    TStringList list;
    // One list goes through all the calls, to show that a failing call leaves it alone and a
    // successful one appends to it.
    list.Add("kept");
    EXPECT_EQ(ListFiles("", dir.file("missing"), list), kNoSuchFolder);
    EXPECT_EQ(ListSubfolders("", dir.file("missing"), list), -100);
    EXPECT_EQ(ListEntries("", dir.file("missing"), list), -100);
    EXPECT_EQ(ListTree(dir.file("missing"), list), -100);
    dir.write("file", "x");
    EXPECT_EQ(ListEntries("", dir.file("file"), list), -100) << "a file is no folder";
    EXPECT_EQ(ListFiles("", dir.path(), list), 1);
    fs::create_directory(dir.file("empty"));
    // An empty folder gives 0 and a missing one -100, so a caller can tell them apart.
    EXPECT_EQ(ListFiles("", dir.file("empty"), list), 0);
    EXPECT_EQ(ListEntries("", dir.file("empty"), list), 0);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"kept", "file"}));
}

TEST(DirUtilsListing, TreeListsEachTopFolderBreadthFirst) {
    testsupport::TempDir dir;
    for (const char* f : {"a.htm", "sub/b.htm", "sub/deep1/c1.htm", "sub/deep1/deeper/e.htm", "sub/deep2/c2.htm",
                          "sub2/d.htm", "x=y.txt"})
        dir.write(std::string("t/") + f, "x");
    TStringList list;
    list.Add("before");
    // Seven files and five folders make 12 new lines. The result is 13 because ListTree counts the
    // whole list, "before" included, whereas ListFiles returned 1 above for a list that already
    // held a line.
    EXPECT_EQ(ListTree(dir.file("t"), list), 13);
    // The top level comes first, then each top folder is walked level by level to its end before
    // the next one starts, so sub2/d.htm follows even the deepest file of sub. A name may hold '='
    // itself, as in "x=y.txt=File", so the kind is what follows the last '='.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{
                               "before",
                               "a.htm=File",
                               "sub=Directory",
                               "sub2=Directory",
                               "x=y.txt=File",
                               "sub/b.htm=File",
                               "sub/deep1=Directory",
                               "sub/deep2=Directory",
                               "sub/deep1/c1.htm=File",
                               "sub/deep1/deeper=Directory",
                               "sub/deep2/c2.htm=File",
                               "sub/deep1/deeper/e.htm=File",
                               "sub2/d.htm=File",
                           }));
}

TEST(DirUtilsDelete, EmptyOrMissingFolderHasNothingToDelete) {
    testsupport::TempDir dir;
    for (const std::string& folder : {dir.path(), dir.file("missing")}) {
        TStringList log;
        // The value 9 is expected nowhere below, so a counter that DeleteTree failed to set would
        // show up.
        int filesFound = 9, filesLeft = 9, foldersLeft = 9, foldersFound = 9;
        // The last two arguments run the other way round from the file pair: folders left, then
        // folders found. All four are int, so the compiler would not notice a swap.
        DeleteTree(folder, log, filesFound, filesLeft, foldersLeft, foldersFound);
        ASSERT_EQ(log.Count(), 1) << folder;
        EXPECT_EQ(Unstamped(log[0]), "Nothing to delete.");
        EXPECT_EQ(filesFound, 0);
        EXPECT_EQ(foldersFound, 0);
        // -1 says that no deletion was tried, while 0 after a run means that nothing was left
        // over.
        EXPECT_EQ(filesLeft, -1);
        EXPECT_EQ(foldersLeft, -1);
    }
}

TEST(DirUtilsDelete, ReadOnlyFileIsDeleted) {
    testsupport::TempDir dir;
    std::string file = dir.write("t/ro.txt", "x");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnly(file));
    TStringList log;
    int filesFound, filesLeft, foldersLeft, foldersFound;
    DeleteTree(dir.file("t"), log, filesFound, filesLeft, foldersLeft, foldersFound);
    std::vector<std::string> text;
    for (const auto& l : Lines(log)) text.push_back(Unstamped(l));
    // A clean run logs a starting line and the two totals, with no line for the single file and
    // with a folder total even for 0 of 0.
    EXPECT_EQ(text, (std::vector<std::string>{"Deleting Entries...", "Deleted 1 of 1 Files.",
                                              "Deleted 0 of 0 Directories."}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_directory(dir.file("t"))) << "the folder itself stays";
    EXPECT_EQ(filesFound, 1);
    EXPECT_EQ(filesLeft, 0);
    EXPECT_EQ(foldersFound, 0);
    EXPECT_EQ(foldersLeft, 0);
}

TEST(DirUtilsDelete, LinksAreUnlinkedAndNothingOutsideIsTouched) {
    testsupport::TempDir dir;
    dir.write("outside/keep.htm", "keep");
    std::string outsideFile = dir.write("outside/ro.htm", "ro");
    ASSERT_EQ(::chmod(outsideFile.c_str(), 0444), 0);
    // With both modes lacking write bits, a chmod that went through a link would show in the
    // checks below. The folder gets its write bit back at the end, as an ordinary user cannot
    // empty it without.
    ASSERT_EQ(::chmod(dir.file("outside").c_str(), 0555), 0);
    dir.write("t/a.htm", "a");
    dir.write("t/sub/deep/b.htm", "b");
    fs::create_symlink(dir.file("outside"), dir.file("t/sub/to-outside"));
    fs::create_symlink(outsideFile, dir.file("t/to-file"));
    ASSERT_EQ(::mkfifo(dir.file("t/sub/fifo").c_str(), 0644), 0);

    TStringList log;
    int filesFound, filesLeft, foldersLeft, foldersFound;
    DeleteTree(dir.file("t"), log, filesFound, filesLeft, foldersLeft, foldersFound);
    // The five are a.htm, b.htm, the FIFO and both links; the link to a folder counts as a file.
    // The two folders are sub and sub/deep.
    EXPECT_EQ(filesFound, 5);
    EXPECT_EQ(foldersFound, 2);
    EXPECT_EQ(filesLeft, 0);
    EXPECT_EQ(foldersLeft, 0);
    // Keeps the indexes below from going negative; the totals are the last two lines.
    ASSERT_GE(log.Count(), 2);
    EXPECT_EQ(Unstamped(log[log.Count() - 2]), "Deleted 5 of 5 Files.");
    EXPECT_EQ(Unstamped(log[log.Count() - 1]), "Deleted 2 of 2 Directories.");
    EXPECT_TRUE(fs::is_empty(dir.file("t")));
    EXPECT_EQ(dir.read("outside/keep.htm"), "keep");
    EXPECT_EQ(dir.read("outside/ro.htm"), "ro");
    struct stat st;
    ASSERT_EQ(::stat(outsideFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the link's target keeps its mode";
    ASSERT_EQ(::stat(dir.file("outside").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0555u);
    ::chmod(dir.file("outside").c_str(), 0755);
}

// Runs fn as an unprivileged user, where the permission bits apply: in a child process given
// the "nobody" ids when the test runs as root (owner of root's folder set to that user), else
// in this process. Returns what fn returned, or a text beginning "!" when the child failed.
template <class Fn>
std::string AsUnprivileged(const std::string& root, Fn fn) {
    // Root passes the permission checks whatever the mode bits say, so the test would prove
    // nothing there. Other users can run fn directly.
    if (::geteuid() != 0) return fn();
    const uid_t nobody = 65534;
    // lchown changes a link itself and the iterator does not enter folders through links, so
    // nothing beyond root changes owner. The iterator does not visit root itself, which is why it
    // gets its own call below.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (::lchown(e.path().c_str(), nobody, nobody) != 0) return "!lchown";
    if (::lchown(root.c_str(), nobody, nobody) != 0) return "!lchown";
    int p[2];
    if (::pipe(p) != 0) return "!pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        // The group has to go first: once the user id is given up, the process may no longer
        // change its group.
        std::string r = ::setgid(nobody) == 0 && ::setuid(nobody) == 0 ? fn() : "!setuid";
        // The result travels through the pipe, since the child shares no memory with the parent.
        // The _exit below skips the exit handlers and buffered output inherited from the test
        // process, which would otherwise run or appear twice.
        bool ok = ::write(p[1], r.data(), r.size()) == static_cast<ssize_t>(r.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(p[1]);
    std::string r;
    char buf[512];
    // Fixed once before the loop, so output that arrives in small pieces cannot stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd pfd{p[0], POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is tested first because poll waits without limit on a negative
        // timeout. Both its 0 for a timeout and its -1 for an error end here, and the kill lets
        // waitpid below return.
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            r = "!child did not finish";
            break;
        }
        ssize_t n = ::read(p[0], buf, sizeof buf);
        // 0 means that the last write end is closed, so the child is done. This works only because
        // the parent closed its own copy above.
        if (n <= 0) break;
        r.append(buf, static_cast<size_t>(n));
    }
    ::close(p[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return r;
}

// Removing an entry takes the write bit of the folder holding it: read-only folders inside the
// tree are emptied and removed, while the tree's own folder and a folder reached through a link
// keep their modes.
TEST(DirUtilsDelete, ReadOnlyFoldersInsideTheTreeAreEmptied) {
    testsupport::TempDir dir;
    dir.write("t/ro/f.txt", "f");
    dir.write("t/ro/inner/g.txt", "g");
    dir.write("outside/keep.htm", "keep");
    fs::create_symlink(dir.file("outside"), dir.file("t/ro/to-outside"));
    // The modes come last in the setup, since a folder without its write bit would refuse the
    // files and the link created above.
    for (const char* f : {"t/ro/inner", "t/ro", "outside"}) ASSERT_EQ(::chmod(dir.file(f).c_str(), 0555), 0);
    const std::string tree = dir.file("t");
    struct stat st;
    ASSERT_EQ(::stat(tree.c_str(), &st), 0);
    const auto treeMode = st.st_mode & 07777;
    // The whole temporary folder is handed over, "outside" included, so a chmod through the link
    // would be permitted and then noticed. The counts come back as text, as a failed assertion in
    // a child process would not reach this test.
    std::string r = AsUnprivileged(dir.path(), [tree] {
        TStringList log;
        int filesFound = 0, filesLeft = 0, foldersLeft = 0, foldersFound = 0;
        DeleteTree(tree, log, filesFound, filesLeft, foldersLeft, foldersFound);
        return std::to_string(filesFound) + " " + std::to_string(filesLeft) + " " + std::to_string(foldersFound) +
               " " + std::to_string(foldersLeft) + " " + Unstamped(log[log.Count() - 2]);
    });
    // In the order found, left for files and then folders: f.txt, g.txt and the link are the 3
    // files, ro and ro/inner the 2 folders.
    EXPECT_EQ(r, "3 0 2 0 Deleted 3 of 3 Files.");
    EXPECT_TRUE(fs::is_empty(tree));
    EXPECT_EQ(dir.read("outside/keep.htm"), "keep");
    ASSERT_EQ(::stat(dir.file("outside").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0555u) << "a folder behind a link keeps its mode";
    ASSERT_EQ(::stat(tree.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, treeMode) << "the tree's folder keeps its mode";
    ::chmod(dir.file("outside").c_str(), 0755);
}

TEST(DirUtilsDelete, FailuresStayListedAndAreLogged) {
    testsupport::TempDir dir;
    dir.write("t/full/f.txt", "x");
    fs::create_directory(dir.file("t/empty"));
    TStringList folders, log;
    folders.Add(dir.file("t/gone"));
    folders.Add(dir.file("t/full"));
    folders.Add(dir.file("t/empty"));
    // Only t/empty is removed, counted and taken off the list. t/gone stays on it without a log
    // line, so the log has one line, for t/full.
    EXPECT_EQ(DeleteFolders(dir.file("t"), folders, log), 1);
    EXPECT_EQ(Lines(folders), (std::vector<std::string>{dir.file("t/gone"), dir.file("t/full")}))
        << "a missing entry stays uncounted, a folder that cannot go stays";
    ASSERT_EQ(log.Count(), 1);
    EXPECT_NE(Unstamped(log[0]).find(dir.file("t/full")), std::string::npos) << log[0];
    // Unstamped puts '?' before a line that lacks the stamp, so finding none shows that the line
    // was stamped.
    EXPECT_EQ(Unstamped(log[0]).find('?'), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("t/empty")));

    TStringList files;
    files.Add(dir.file("t/gone"));
    files.Add(dir.file("t/full/f.txt"));
    // The same missing path stayed uncounted in DeleteFolders above; here it counts and leaves the
    // list.
    EXPECT_EQ(DeleteFiles(dir.file("t"), files, log), 2) << "a missing file counts as removed";
    EXPECT_TRUE(files.Empty());
    // The list is empty by now, so the base folder is checked even when there is nothing to
    // delete.
    EXPECT_EQ(DeleteFiles(dir.file("missing"), files, log), -100);
    EXPECT_EQ(DeleteFolders(dir.file("missing"), files, log), -100);
}

TEST(DirUtilsReadOnly, OwnerWriteBit) {
    testsupport::TempDir dir;
    std::string file = dir.write("f", "x");
    EXPECT_FALSE(IsReadOnly(file));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(IsReadOnly(file));
    EXPECT_TRUE(ClearReadOnly(file));
    EXPECT_FALSE(IsReadOnly(file));
    // A missing file is reported as not read-only, so false does not mean that the file can be
    // written or even exists.
    EXPECT_FALSE(IsReadOnly(dir.file("missing")));
    EXPECT_FALSE(ClearReadOnly(dir.file("missing")));
}

TEST(DirUtilsFileInfo, SizeDatesAndRange) {
    testsupport::TempDir dir;
    double created = 0, modified = 0;
    int64_t size = 0;
    EXPECT_EQ(GetFileInfo(dir.file("missing"), created, modified, size), -1);
    EXPECT_EQ(GetFileInfo(dir.path(), created, modified, size), 1);

    std::string big = dir.write("big", "");
    // Grows the file to 5 GiB without writing data. The size does not fit in 32 bits, so a
    // narrower type on the way would show.
    ASSERT_EQ(::truncate(big.c_str(), 5368709120LL), 0);
    SetMtime(big, LocalTime(2010, 6, 15, 12, 34, 57));
    ASSERT_EQ(GetFileInfo(big, created, modified, size), 0);
    EXPECT_EQ(size, 5368709120LL);
    // 40344 is the day number of 15 June 2010 and the fraction is the time of day, 45296 of 86400
    // seconds. The 57 seconds set above come back as 56.
    EXPECT_DOUBLE_EQ(modified, 40344 + (12 * 3600 + 34 * 60 + 56) / 86400.0) << "local time to 2 seconds";
    EXPECT_GE(created, modified) << "creation time is the birth time, else the last write";

    std::string old = dir.write("old", "x");
    // The file exists, yet a date this early or this late gives -1, the same result as for a
    // missing file.
    for (std::time_t t : {LocalTime(1975, 5, 1, 12, 0, 0), LocalTime(2108, 1, 2, 0, 0, 0)}) {
        SetMtime(old, t);
        EXPECT_EQ(GetFileInfo(old, created, modified, size), -1);
    }
}
