#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {
std::string Cause() { return std::strerror(errno); }
}

std::string ReadFileBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EFileError("Cannot open file \"" + path + "\". " + Cause());
    std::string data;
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string c = Cause();
            ::close(fd);
            throw EFileError("Cannot read file \"" + path + "\". " + c);
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

namespace {

void WriteThroughTemp(const std::string& path, const std::string& data, mode_t newFileMode,
                      const std::function<void()>& beforeRename, bool sync);

}  // namespace

void WriteFileAtomic(const std::string& path, const std::string& data) {
    WriteThroughTemp(path, data, 0666, {}, true);
}

void WriteFileAtomic(const std::string& path, const std::string& data, mode_t newFileMode,
                     const std::function<void()>& beforeRename) {
    WriteThroughTemp(path, data, newFileMode, beforeRename, true);
}

void WriteFileReplace(const std::string& path, const std::string& data) {
    WriteThroughTemp(path, data, 0666, {}, false);
}

void WriteFileReplace(const std::string& path, const std::string& data, mode_t newFileMode) {
    WriteThroughTemp(path, data, newFileMode, {}, false);
}

bool ProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

void RemoveStaleTempFiles(const std::string& folder) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t mark = name.rfind(".tmp-");
        if (mark == std::string::npos) continue;
        // "PID-N" with digits only.
        const std::string tail = name.substr(mark + 5);
        const size_t dash = tail.find('-');
        if (dash == 0 || dash == std::string::npos || dash + 1 == tail.size() ||
            tail.find_first_not_of("0123456789-") != std::string::npos || tail.find('-', dash + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(tail.c_str(), nullptr, 10);
        if (pid <= 0 || ProcessAlive(static_cast<pid_t>(pid)) || !it->is_regular_file(ec)) continue;
        std::error_code rec;
        std::filesystem::remove(it->path(), rec);
    }
}

namespace {

void WriteThroughTemp(const std::string& path, const std::string& data, mode_t newFileMode,
                      const std::function<void()>& beforeRename, bool sync) {
    // A fresh name in the same folder; the mode follows the umask, or the existing file's mode.
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    std::string tmp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) throw EFileError("Cannot create file \"" + path + "\". " + Cause());
    struct stat old;
    if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string c = Cause();
            ::close(fd);
            ::unlink(tmp.c_str());
            throw EFileError("Cannot write file \"" + path + "\". " + c);
        }
        off += static_cast<size_t>(n);
    }
    bool synced = !sync || ::fsync(fd) == 0;
    std::string syncCause = synced ? std::string() : Cause();
    if (::close(fd) != 0 && synced) {
        synced = false;
        syncCause = Cause();
    }
    if (!synced) {
        std::string c = syncCause;
        ::unlink(tmp.c_str());
        throw EFileError("Cannot write file \"" + path + "\". " + c);
    }
    if (beforeRename) {
        try {
            beforeRename();
        } catch (...) {
            ::unlink(tmp.c_str());
            throw;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string c = Cause();
        ::unlink(tmp.c_str());
        throw EFileError("Cannot write file \"" + path + "\". " + c);
    }
}

}  // namespace

}  // namespace plat
