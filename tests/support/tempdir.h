// A temp folder for one test, removed with everything in it when the test ends.
#pragma once
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder's path, without a trailing "/".
    const std::string& path() const { return path_; }
    // path() + "/" + rel
    std::string file(const std::string& rel) const { return path_ + "/" + rel; }
    // Writes bytes to a file below the folder, creating its parent folders.
    std::string write(const std::string& rel, const std::string& data) const;
    std::string read(const std::string& rel) const;

private:
    std::string path_;
};

// Sets a file's access and modification time to the given UTC time (FTP servers list times in UTC).
void SetFileTimeUtc(const std::string& path, int year, int month, int day, int hour, int minute, int second);

}  // namespace testsupport
