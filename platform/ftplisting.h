// The lines of an FTP LIST reply, parsed by us: Unix "ls -l" lines (a time for recent
// entries, a year for older ones) and DOS/IIS lines. Servers differ in what they send; a line
// that fits neither form ("total 12", a banner, a device entry) is no entry.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct TFtpListEntry {
    std::string Name;        // the bare name, blanks kept; a symlink's " -> target" cut off
    bool IsDir = false;      // a symlink counts as a file
    bool IsLink = false;
    int64_t Size = 0;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;

    std::string DateText() const;   // "05/03/2003" (day/month/year)
    std::string TimeText() const;   // "14:02:00"
};

// The server's "today": a Unix line that gives a time instead of a year is taken to be from the
// last twelve months.
struct TFtpListDate {
    int Year = 1970, Month = 1, Day = 1;
};
TFtpListDate FtpListToday();   // the local date of this machine

// Parses one line of a LIST reply (its line break removed). False, with out unchanged, for a
// line that is no entry: "total" lines, unknown forms, device files, FIFOs and sockets, and
// names that no folder can hold (empty, with "/" or NUL).
bool ParseFtpListLine(std::string_view line, const TFtpListDate& today, TFtpListEntry& out);

// A file mask with "*" (any run of bytes) and "?" (one byte); other bytes match themselves,
// with letter case.
bool FtpMaskMatches(std::string_view mask, std::string_view name);

}  // namespace plat
