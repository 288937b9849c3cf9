/*
 * Checks that discarding a folder's contents leaves the folder itself in place and empty at once,
 * while its old files are deleted in the background. The tests build small trees in a fresh temp
 * folder, call DiscardFolderContents and then WaitForDiscards. After that wait they compare all
 * names beside the folder, because a set-aside folder may still exist until then.
 */
#include "platform/discard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A directory iterator gives no fixed order, so the names are sorted to be compared as a whole
// list.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::string& path) {
    // Zeroed first, so a path that lstat cannot read gives mode 0 and fails the comparison. The
    // mask below drops the file type and keeps the permission bits.
    struct stat st{};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(Discard, TheFolderIsEmptyAtOnceAndItsOldFilesGoInTheBackground) {
    testsupport::TempDir dir;
    for (int i = 0; i < 200; ++i) dir.write("w/crwltmp/~" + std::to_string(i), "#a#b#");
    dir.write("w/crwltmp/sub/deeper/x", "x");
    // An ordinary user cannot remove entries from such a folder, so the background deletion has to
    // get past the missing right.
    ASSERT_EQ(::chmod(dir.file("w/crwltmp/sub").c_str(), 0555), 0);  // a folder without write rights
    // Set explicitly so that the check after the discard shows the emptied folder kept its mode.
    ASSERT_EQ(::chmod(dir.file("w/crwltmp").c_str(), 0700), 0);
    dir.write("w/other/keep", "keep");                     // siblings that are not its leftovers stay
    dir.write("w/crwltmp.older/keep", "keep");
    // Leftovers of a run killed before it deleted its set-aside folder: one that is a file stays.
    dir.write("w/crwltmp.old-1-7/~3", "old");
    dir.write("w/crwltmp.old-2-0", "a file, not a set-aside folder");

    ASSERT_TRUE(plat::DiscardFolderContents(dir.file("w/crwltmp/")));
    EXPECT_TRUE(fs::is_directory(dir.file("w/crwltmp")));
    EXPECT_TRUE(fs::is_empty(dir.file("w/crwltmp")));
    EXPECT_EQ(ModeOf(dir.file("w/crwltmp")), 0700u);

    ASSERT_TRUE(plat::WaitForDiscards(10000));
    // Of the leftovers, the folder "crwltmp.old-1-7" is gone and the file "crwltmp.old-2-0" stays;
    // "crwltmp.older" merely begins alike.
    EXPECT_EQ(Names(dir.file("w")), (std::vector<std::string>{"crwltmp", "crwltmp.old-2-0", "crwltmp.older", "other"}));
    EXPECT_EQ(dir.read("w/other/keep"), "keep");
    EXPECT_EQ(dir.read("w/crwltmp.older/keep"), "keep");
}

TEST(Discard, LinksInsideAreRemovedWithoutTouchingWhatTheyPointAt) {
    testsupport::TempDir dir;
    dir.write("outside/keep", "keep");
    dir.write("w/crwltmp/a", "a");
    fs::create_directory_symlink(dir.file("outside"), dir.file("w/crwltmp/to-outside"));
    fs::create_symlink(dir.file("outside/keep"), dir.file("w/crwltmp/to-file"));

    ASSERT_TRUE(plat::DiscardFolderContents(dir.file("w/crwltmp")));
    ASSERT_TRUE(plat::WaitForDiscards(10000));
    EXPECT_EQ(Names(dir.file("w")), (std::vector<std::string>{"crwltmp"}));
    EXPECT_EQ(Names(dir.file("outside")), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(dir.read("outside/keep"), "keep");
}

TEST(Discard, WhatIsNotARealFolderIsLeftAsItIs) {
    testsupport::TempDir dir;
    dir.write("target/keep", "keep");
    fs::create_directory_symlink(dir.file("target"), dir.file("link"));
    dir.write("file", "f");
    // With a closing slash the system resolves a link to its target folder, so "link/" would look
    // like a real folder if the slash were not dealt with first.
    for (const std::string& path : {dir.file("link"), dir.file("link/"), dir.file("missing"), dir.file("file")}) {
        EXPECT_FALSE(plat::DiscardFolderContents(path)) << path;
    }
    ASSERT_TRUE(plat::WaitForDiscards(10000));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"file", "link", "target"}));
    EXPECT_EQ(dir.read("target/keep"), "keep");
}

TEST(Discard, AnEmptyFolderStaysAndRepeatedDiscardsEachEmptyIt) {
    testsupport::TempDir dir;
    fs::create_directories(dir.file("w/crwltmp"));
    ASSERT_TRUE(plat::DiscardFolderContents(dir.file("w/crwltmp")));
    // Compared without waiting: discarding an empty folder must leave nothing beside it, even for
    // a moment.
    EXPECT_EQ(Names(dir.file("w")), (std::vector<std::string>{"crwltmp"}));
    // No wait between the rounds, so a discard may begin while an earlier one is still deleting.
    for (int round = 0; round < 3; ++round) {
        dir.write("w/crwltmp/~" + std::to_string(round), "x");
        ASSERT_TRUE(plat::DiscardFolderContents(dir.file("w/crwltmp")));
        EXPECT_TRUE(fs::is_empty(dir.file("w/crwltmp"))) << round;
    }
    ASSERT_TRUE(plat::WaitForDiscards(10000));
    EXPECT_EQ(Names(dir.file("w")), (std::vector<std::string>{"crwltmp"}));
}
