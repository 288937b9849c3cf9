#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <signal.h>
#include <utility>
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
            // The text is taken before close, which may change errno itself.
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

TReplacingFile::TReplacingFile(std::string path, mode_t newFileMode) : path_(std::move(path)) {
    // A fresh name in the same folder; the mode follows the umask, or the existing file's mode.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tmp_ = path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) throw EFileError("Cannot create file \"" + path_ + "\". " + Cause());
    struct stat old;
    if (::stat(path_.c_str(), &old) == 0) ::fchmod(fd_, old.st_mode & 07777);
}

TReplacingFile::~TReplacingFile() { Discard(); }

void TReplacingFile::Discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    if (fd_ >= 0 || !committed_) ::unlink(tmp_.c_str());
    fd_ = -1;
    committed_ = true;   // nothing left to remove
}

void TReplacingFile::Fail(const std::string& cause) {
    Discard();
    throw EFileError("Cannot write file \"" + path_ + "\". " + cause);
}

void TReplacingFile::WriteOut(std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(Cause());
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

void TReplacingFile::Write(std::string_view data) {
    if (fd_ < 0) throw EFileError("Cannot write file \"" + path_ + "\". It is closed.");
    if (buf_.size() + data.size() > kBufferSize) {
        WriteOut(buf_);
        buf_.clear();
        if (data.size() >= kBufferSize) return WriteOut(data);
    }
    buf_.append(data);
}

void TReplacingFile::Commit(bool sync, const std::function<void()>& beforeRename) {
    if (fd_ < 0) throw EFileError("Cannot write file \"" + path_ + "\". It is closed.");
    WriteOut(buf_);
    buf_.clear();
    buf_.shrink_to_fit();
    if (sync && ::fsync(fd_) != 0) Fail(Cause());
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail(Cause());
    if (beforeRename) {
        try {
            beforeRename();
        } catch (...) {
            Discard();
            throw;
        }
    }
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) Fail(Cause());
    committed_ = true;
}

namespace {

void WriteThroughTemp(const std::string& path, const std::string& data, mode_t newFileMode,
                      const std::function<void()>& beforeRename, bool sync) {
    TReplacingFile file(path, newFileMode);
    file.Write(data);
    file.Commit(sync, beforeRename);
}

}  // namespace

}  // namespace plat
