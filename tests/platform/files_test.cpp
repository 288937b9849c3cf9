// A file written piece by piece through a temp file: it appears whole at Commit or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/support/tempdir.h"

namespace {

// Names in the folder other than the given one: temp files left behind.
int OthersIn(const std::string& folder, const std::string& keep) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != keep) ++n;
    return n;
}

TEST(ReplacingFile, PiecesOfAnySizeArriveWholeAndOnlyAtCommit) {
    testsupport::TempDir dir;
    const std::string path = dir.write("out.txt", "old");
    std::string expected;
    {
        plat::TReplacingFile f(path);
        // Small pieces, one larger than the buffer, and an empty one.
        for (int i = 0; i < 5000; ++i) {
            const std::string piece = "line " + std::to_string(i) + "\r\n";
            f.Write(piece);
            expected += piece;
        }
        const std::string big(200000, 'x');
        f.Write(big);
        f.Write("");
        expected += big;
        EXPECT_EQ(dir.read("out.txt"), "old");
        f.Commit();
    }
    EXPECT_EQ(dir.read("out.txt"), expected);
    EXPECT_EQ(OthersIn(dir.path(), "out.txt"), 0);
}

TEST(ReplacingFile, WithoutCommitTheOldFileStaysAndNoTempIsLeft) {
    testsupport::TempDir dir;
    const std::string path = dir.write("out.txt", "old");
    {
        plat::TReplacingFile f(path);
        f.Write(std::string(100000, 'y'));
    }
    EXPECT_EQ(dir.read("out.txt"), "old");
    EXPECT_EQ(OthersIn(dir.path(), "out.txt"), 0);
    EXPECT_THROW(plat::TReplacingFile(dir.file("no/such/folder/out.txt")), plat::EFileError);
}

TEST(ReplacingFile, AFailedWriteThrowsAndKeepsTheOldFile) {
    testsupport::TempDir dir;
    const std::string path = dir.write("out.txt", "old");
    // Files may not grow beyond 64 KB for the length of this test.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1 << 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        plat::TReplacingFile f(path);
        for (int i = 0; i < 100; ++i) f.Write(std::string(10000, 'z'));
        f.Commit();
    } catch (const plat::EFileError& e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find("Cannot write file"), std::string::npos) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(dir.read("out.txt"), "old");
    EXPECT_EQ(OthersIn(dir.path(), "out.txt"), 0);
}

}  // namespace
