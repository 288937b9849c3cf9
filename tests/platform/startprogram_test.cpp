#include "platform/startprogram.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

TEST(StartDetached, StartsByArgumentVectorWithoutWaiting) {
    testsupport::TempDir dir;
    std::string out = dir.file("out.txt");
    std::string error;
    auto t0 = std::chrono::steady_clock::now();
    // The arguments arrive as they were given: no shell splits or expands them.
    ASSERT_TRUE(plat::StartDetached({"/bin/sh", "-c", "sleep 0.5; printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                                     out, "a b", "$HOME;x"},
                                    error))
        << error;
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(450));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct stat st {};
    while (::stat(out.c_str(), &st) != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(dir.read("out.txt"), "a b|$HOME;x|");
}

TEST(StartDetached, ReportsAProgramThatCannotStart) {
    testsupport::TempDir dir;
    std::string error;
    EXPECT_FALSE(plat::StartDetached({dir.file("missing")}, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    std::string plain = dir.write("plain.txt", "not a program");
    EXPECT_FALSE(plat::StartDetached({plain}, error));
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_FALSE(plat::StartDetached({}, error));
}

}  // namespace
