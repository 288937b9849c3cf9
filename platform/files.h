// Whole-file reads and crash-safe writes (temp file in the same folder, fsync, rename).
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat {

class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the whole file as bytes; throws EFileError with the cause.
std::string ReadFileBytes(const std::string& path);
// Writes data to path through a temp file and a rename, so a crash leaves the old file whole.
// Throws EFileError with the cause; on failure the temp file is removed.
void WriteFileAtomic(const std::string& path, const std::string& data);
// As above; a new file gets newFileMode (an existing file keeps its mode), and beforeRename
// (when set) runs after the temp file is complete and synced, just before the rename.
void WriteFileAtomic(const std::string& path, const std::string& data, mode_t newFileMode,
                     const std::function<void()>& beforeRename);
// As WriteFileAtomic, without the sync to disk: for scratch and output files that a power cut
// may lose but must never leave half-written (a reader sees the old file or the new one).
void WriteFileReplace(const std::string& path, const std::string& data);
// As above; a new file gets newFileMode (0600 for files that hold settings).
void WriteFileReplace(const std::string& path, const std::string& data, mode_t newFileMode);

// A file written piece by piece (buffered) through a temp file in the same folder and renamed
// over path by Commit, so a large output never has to be built in memory. A file that is not
// committed (a failed write, an exception) is removed and the old file stays whole. Throws
// EFileError with the cause.
class TReplacingFile {
public:
    explicit TReplacingFile(std::string path, mode_t newFileMode = 0666);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;
    void Write(std::string_view data);
    // sync: to the disk before the rename; beforeRename runs just before it.
    void Commit(bool sync = false, const std::function<void()>& beforeRename = {});

private:
    static constexpr size_t kBufferSize = 1 << 16;
    void WriteOut(std::string_view data);
    [[noreturn]] void Fail(const std::string& cause);
    void Discard() noexcept;
    std::string path_, tmp_, buf_;
    int fd_ = -1;
    bool committed_ = false;
};

// True while a process of that id runs (or exists under another user).
bool ProcessAlive(pid_t pid);
// The temp files that the writes above leave when their process is killed ("name.tmp-PID-N"
// of a process that no longer runs) are removed from folder; others are left alone.
void RemoveStaleTempFiles(const std::string& folder);

}  // namespace plat
