// The single running copy of prowlscan: an exclusive advisory lock on a lock file in the user's
// runtime folder. The lock goes away with the process, so a crashed copy never blocks the next.
#pragma once
#include <string>

namespace prowl {

// Shown by a second copy before it ends.
inline constexpr const char* kAlreadyRunningText = "Quenbrook Vantrel Utility is already running.";

// $XDG_RUNTIME_DIR/prowlscan.lock, else <temp folder>/prowlscan-<uid>.lock.
std::string DefaultLockFile();

class TSingleCopyGuard {
public:
    TSingleCopyGuard() = default;
    ~TSingleCopyGuard();
    TSingleCopyGuard(const TSingleCopyGuard&) = delete;
    TSingleCopyGuard& operator=(const TSingleCopyGuard&) = delete;

    enum class Result { Acquired, AlreadyRunning, NoLock };
    // Takes the lock without waiting. NoLock: the lock file cannot be opened (no guard, the
    // program still runs).
    Result Acquire(const std::string& lockFile);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace prowl
