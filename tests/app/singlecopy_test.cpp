/*
 * Checks that a lock file admits one running copy at a time. Guards compete for the same path
 * within one process and across a fork, and the lock has to become free both by Release and by the
 * end of its process. The remaining tests cover a symbolic link in place of the lock file and the
 * choice of the default path.
 */
#include "app/singlecopy.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

using namespace prowl;

TEST(SingleCopyGuard, SecondCopyIsRefusedUntilTheFirstEnds) {
    testsupport::TempDir dir;
    std::string lock = dir.file("prowlscan.lock");
    TSingleCopyGuard first, second;
    ASSERT_EQ(first.Acquire(lock), TSingleCopyGuard::Result::Acquired);
    // Refused even inside the same process, so the lock belongs to the guard and not to the
    // process.
    EXPECT_EQ(second.Acquire(lock), TSingleCopyGuard::Result::AlreadyRunning);
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(first.Held());

    // Another process is refused too while the first holds the lock.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A new guard, because the fork also copied first. Leaving through _exit skips
        // destructors, so the child's copies do not remove the parent's folder.
        TSingleCopyGuard child;
        ::_exit(child.Acquire(lock) == TSingleCopyGuard::Result::AlreadyRunning ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.Release();
    EXPECT_EQ(second.Acquire(lock), TSingleCopyGuard::Result::Acquired);
}

TEST(SingleCopyGuard, LockOfAnEndedProcessDoesNotBlock) {
    testsupport::TempDir dir;
    std::string lock = dir.file("prowlscan.lock");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TSingleCopyGuard child;
        // Ends without releasing: the lock must go with the process.
        ::_exit(child.Acquire(lock) == TSingleCopyGuard::Result::Acquired ? 0 : 1);
    }
    int status = 0;
    // Waiting guarantees that the process, and its lock with it, is gone before the next Acquire.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TSingleCopyGuard g;
    EXPECT_EQ(g.Acquire(lock), TSingleCopyGuard::Result::Acquired);
}

TEST(SingleCopyGuard, SymlinkedLockFileIsNotFollowed) {
    testsupport::TempDir dir;
    std::string target = dir.write("victim", "keep");
    std::string lock = dir.file("prowlscan.lock");
    std::filesystem::create_symlink(target, lock);
    TSingleCopyGuard g;
    // Reported as NoLock, distinct from a running copy.
    EXPECT_EQ(g.Acquire(lock), TSingleCopyGuard::Result::NoLock);
    EXPECT_EQ(dir.read("victim"), "keep");
}

TEST(SingleCopyGuard, DefaultLockFileLivesInTheRuntimeFolder) {
    testsupport::TempDir dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since setenv may invalidate the pointer from getenv.
    std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(DefaultLockFile(), dir.path() + "/prowlscan.lock");
    ::setenv("XDG_RUNTIME_DIR", (dir.path() + "/missing").c_str(), 1);
    std::string fallback = DefaultLockFile();
    // The fallback name carries the user id, which keeps users apart.
    EXPECT_NE(fallback.find("prowlscan-" + std::to_string(::getuid()) + ".lock"), std::string::npos);
    if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
}
