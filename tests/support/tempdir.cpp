#include "tests/support/tempdir.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <utime.h>

#include "platform/discard.h"

namespace testsupport {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "prowltest-XXXXXX").string();
    // mkdtemp replaces the X's inside tmpl itself, so path_ can be taken only afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // Folders of the test set aside for deletion in the background go first.
    plat::WaitForDiscards(10000);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& rel, const std::string& data) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return p.string();
}

std::string TempDir::read(const std::string& rel) const {
    std::ifstream f(std::filesystem::path(path_) / rel, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void SetFileTimeUtc(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    utimbuf t{};
    t.actime = t.modtime = timegm(&tm);
    ::utime(path.c_str(), &t);
}

}  // namespace testsupport
