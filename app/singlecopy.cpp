/*
 * Picks a lock file for the current user and holds an exclusive flock on it, so a second copy
 * learns at once that the first is running. The caller hands DefaultLockFile to Acquire and keeps
 * the guard alive, since its destructor gives the lock back. The open descriptor in fd_ stands for
 * the lock and is -1 while none is held.
 */
#include "app/singlecopy.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace prowl {

std::string DefaultLockFile() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run && std::filesystem::is_directory(run)) {
        std::string dir = run;
        if (dir.back() != '/') dir += '/';
        return dir + "prowlscan.lock";
    }
    std::error_code ec;
    std::string tmp = std::filesystem::temp_directory_path(ec).string();
    if (ec || tmp.empty()) tmp = "/tmp";
    if (tmp.back() != '/') tmp += '/';
    // The user id keeps users of a shared temp folder on separate files, such as
    // prowlscan-1000.lock.
    return tmp + "prowlscan-" + std::to_string(::getuid()) + ".lock";
}

TSingleCopyGuard::~TSingleCopyGuard() { Release(); }

TSingleCopyGuard::Result TSingleCopyGuard::Acquire(const std::string& lockFile) {
    Release();
    // No symlink following: in a shared temp folder another user must not redirect the file.
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::NoLock;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is read before close, which may overwrite it.
        bool busy = (errno == EWOULDBLOCK);
        ::close(fd);
        return busy ? Result::AlreadyRunning : Result::NoLock;
    }
    fd_ = fd;
    return Result::Acquired;
}

void TSingleCopyGuard::Release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace prowl
