#include "platform/discard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

namespace plat {

namespace {

// Deletes everything below the open folder dirFd, never following a link; entries that cannot
// be deleted stay. Stops early when stop is set (the rest is left for a later run).
void DeleteBelow(int dirFd, const std::atomic<bool>& stop) {
    DIR* d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return;
    }
    while (!stop.load(std::memory_order_relaxed)) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) break;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (::unlinkat(dirFd, name.c_str(), 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) continue;
        // A folder: emptied first (made writable when it is not), then removed.
        const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        struct stat st;
        if (::fstat(sub, &st) == 0 && !(st.st_mode & S_IWUSR)) ::fchmod(sub, st.st_mode | S_IRWXU);
        DeleteBelow(sub, stop);
        ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(d);
}

void DeleteTreeAt(const std::string& path, const std::atomic<bool>& stop) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DeleteBelow(fd, stop);
    if (!stop.load(std::memory_order_relaxed)) ::rmdir(path.c_str());
}

// One background thread deletes the queued trees in turn. It ends when the queue is empty and
// is started again by the next discard; at program exit it is stopped between two entries.
class TDiscarder {
public:
    ~TDiscarder() {
        stop_.store(true);
        std::thread worker;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            worker = std::move(worker_);
        }
        if (worker.joinable()) worker.join();
    }

    void Post(std::string path) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(path));
        ++pending_;
        if (running_) return;
        // A thread that ran before has let go of the lock for good: it only has to return.
        if (worker_.joinable()) worker_.join();
        running_ = true;
        worker_ = std::thread([this] { Run(); });
    }

    bool Wait(int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex_);
        return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return pending_ == 0; });
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!queue_.empty() && !stop_.load()) {
            const std::string path = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            DeleteTreeAt(path, stop_);
            lock.lock();
            --pending_;
        }
        running_ = false;
        if (queue_.empty()) idle_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    int pending_ = 0;
    bool running_ = false;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

TDiscarder& Discarder() {
    static TDiscarder discarder;
    return discarder;
}

std::atomic<unsigned> discardCounter{0};

bool IsEmptyFolder(const std::string& path) {
    DIR* d = ::opendir(path.c_str());
    if (!d) return false;
    bool empty = true;
    while (const dirent* e = ::readdir(d)) {
        if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(d);
    return empty;
}

}  // namespace

bool DiscardFolderContents(const std::string& folder) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string prefix = base + ".old-";

    TDiscarder& discarder = Discarder();
    // Trees a killed run renamed aside but did not delete go too.
    auto postLeftovers = [&] {
        DIR* d = ::opendir(parent.c_str());
        if (!d) return;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string entry = parent == "/" ? "/" + name : parent + "/" + name;
            struct stat es;
            if (::lstat(entry.c_str(), &es) == 0 && S_ISDIR(es.st_mode)) discarder.Post(entry);
        }
        ::closedir(d);
    };
    if (IsEmptyFolder(path)) {
        postLeftovers();
        return true;
    }

    std::string aside;
    for (int tries = 0; tries < 100; ++tries) {
        aside = path + ".old-" + std::to_string(::getpid()) + "-" + std::to_string(discardCounter++);
        struct stat taken;
        if (::lstat(aside.c_str(), &taken) != 0 && errno == ENOENT) break;
        aside.clear();
    }
    if (aside.empty() || ::rename(path.c_str(), aside.c_str()) != 0) return false;
    if (::mkdir(path.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST) {
        // No new folder: the old one goes back, and nothing has changed.
        ::rename(aside.c_str(), path.c_str());
        return false;
    }
    ::chmod(path.c_str(), st.st_mode & 07777);

    // This run's tree is among the "<name>.old-*" siblings.
    postLeftovers();
    return true;
}

bool WaitForDiscards(int timeoutMs) { return Discarder().Wait(timeoutMs); }

}  // namespace plat
