// Whole-file reads and crash-safe writes (temp file in the same folder, fsync, rename).
#pragma once
#include <stdexcept>
#include <string>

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

}  // namespace plat
