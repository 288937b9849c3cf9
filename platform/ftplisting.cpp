/*
 * Turns one line of an FTP directory listing into a dated entry, and tests names against a
 * wildcard mask. ParseFtpListLine splits the line into tokens that keep their offsets, then picks
 * the DOS or the Unix parser by whether the first token starts with a digit. Both parsers check
 * their columns, cut the name out of the original line and hand everything to Entry, the one place
 * that writes the caller's result, so a refused line leaves that result untouched. Nothing is
 * shared between calls; today's date is passed in by the caller.
 */
#include "platform/ftplisting.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

namespace plat {

namespace {

struct Token {
    size_t begin, end;   // [begin, end) in the line
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Offsets are kept instead of copies because the parsers need to know where a column ended: a name
// is cut from the raw line with its inner blanks intact.
std::vector<Token> Tokens(std::string_view line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        size_t b = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        out.push_back({b, i});
    }
    return out;
}

// A run of 1..maxDigits digits as a number; false for anything else.
bool Number(std::string_view s, size_t maxDigits, int& v) {
    // The length limit also bounds the value: the callers allow at most four digits, so v stays
    // within 9999 and cannot overflow.
    if (s.empty() || s.size() > maxDigits) return false;
    v = 0;
    for (char c : s) {
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

// A size: digits (commas between them allowed, as some Windows servers write them).
bool Size(std::string_view s, int64_t& v) {
    // Commas are allowed only inside: "1,234" gives 1234, while ",123" and "123," are refused.
    if (s.empty() || !IsDigit(s.front()) || !IsDigit(s.back())) return false;
    v = 0;
    for (char c : s) {
        if (c == ',') continue;
        if (!IsDigit(c)) return false;
        // Tested before the multiplication, so that v * 10 + 9 still fits; a longer number is
        // refused instead of wrapping round.
        if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

int MonthOf(std::string_view s) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return 0;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        // Setting bit 0x20 folds ASCII capitals to small letters, so "Mar" and "MAR" both give 3.
        for (size_t k = 0; k < 3; ++k)
            if ((s[k] | 0x20) != names[m][k]) same = false;
        if (same) return m + 1;
    }
    return 0;
}

// "H:MM" or "HH:MM".
bool ClockTime(std::string_view s, int& h, int& m) {
    size_t colon = s.find(':');
    // Exactly two characters must follow the first colon: "9:05" passes, "9:5" and "14:02:00" do
    // not.
    if (colon == std::string_view::npos || s.size() - colon != 3) return false;
    return Number(s.substr(0, colon), 2, h) && Number(s.substr(colon + 1), 2, m) && h <= 23 && m <= 59;
}

// Fills e with an entry whose name a folder can hold; false for any other name.
bool Entry(std::string_view name, bool dir, bool link, int64_t size, int year, int month, int day, int hour,
           int minute, TFtpListEntry& e) {
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // A reused entry starts from its defaults, so Second, which no listing form here supplies, is
    // 0.
    e = TFtpListEntry();
    e.Name.assign(name);
    e.IsDir = dir;
    e.IsLink = link;
    e.Size = size;
    e.Year = year;
    e.Month = month;
    e.Day = day;
    e.Hour = hour;
    e.Minute = minute;
    return true;
}

bool UnixPermissions(std::string_view p) {
    if (p.size() < 10 || p.size() > 11) return false;
    for (size_t k = 1; k < 10; ++k) {
        switch (p[k]) {
            case 'r': case 'w': case 'x': case 's': case 'S': case 't': case 'T': case 'l': case 'L': case '-':
                break;
            default:
                return false;
        }
    }
    return p.size() == 10 || p[10] == '+' || p[10] == '.' || p[10] == '@';
}

// "-rw-r--r--   1 owner group   1234 Mar  5 14:02 name" and "... Mar  5  2003 name"; the
// owner and group columns may be missing or numeric.
bool ParseUnix(std::string_view line, const std::vector<Token>& t, const TFtpListDate& today, TFtpListEntry& e) {
    auto text = [&](size_t i) { return line.substr(t[i].begin, t[i].end - t[i].begin); };
    std::string_view perms = text(0);
    char kind = perms[0];
    // Only plain files, folders and symlinks go on; other kinds such as "c", "b", "p" or "s" are
    // refused by their first letter.
    if ((kind != '-' && kind != 'd' && kind != 'l') || !UnixPermissions(perms)) return false;
    // The date is searched for because the number of columns before it varies. A month at i counts
    // only with a size at i - 1, a day at i + 1 and a time or year at i + 2. In "-rw-r--r-- 1 may
    // staff 1234 Mar 5 14:02 a" the owner "may" is passed over, since "staff" is no day, and "Mar"
    // matches at i = 5.
    for (size_t i = 2; i + 2 < t.size(); ++i) {
        int month = MonthOf(text(i)), day = 0, year = 0, hour = 0, minute = 0;
        int64_t size = 0;
        if (!month || !Number(text(i + 1), 2, day) || day < 1 || day > 31 || !Size(text(i - 1), size)) continue;
        std::string_view when = text(i + 2);
        if (ClockTime(when, hour, minute)) {
            // A time instead of a year: within the last year; a date more than a day ahead of
            // the server's today (clocks and time zones differ a little) is from last year.
            year = today.Year;
            if (month * 32 + day > today.Month * 32 + today.Day + 1) --year;
        } else if (!(when.size() == 4 && Number(when, 4, year))) {
            continue;
        }
        // The name follows the date after exactly one blank, so its own blanks stay.
        size_t nameAt = t[i + 2].end + 1;
        if (nameAt >= line.size()) return false;
        std::string_view name = line.substr(nameAt);
        if (kind == 'l') {
            size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) name = name.substr(0, arrow);
        }
        return Entry(name, kind == 'd', kind == 'l', size, year, month, day, hour, minute, e);
    }
    return false;
}

// "03-05-03  02:02PM       <DIR>          name" and "03-05-2003  14:02   1234 name".
bool ParseDos(std::string_view line, const std::vector<Token>& t, TFtpListEntry& e) {
    auto text = [&](size_t i) { return line.substr(t[i].begin, t[i].end - t[i].begin); };
    std::string_view date = text(0);
    // The length is checked first because date[2] and date[5] are read next.
    if (date.size() != 8 && date.size() != 10) return false;
    char sep = date[2];
    if ((sep != '-' && sep != '/') || date[5] != sep) return false;
    int month, day, year;
    if (!Number(date.substr(0, 2), 2, month) || !Number(date.substr(3, 2), 2, day) ||
        !Number(date.substr(6), 4, year) || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // Two-digit years split at 70: "03" becomes 2003, "69" becomes 2069 and "70" becomes 1970.
    if (date.size() == 8) year += year < 70 ? 2000 : 1900;

    std::string_view clock = text(1);
    int hour, minute;
    std::string_view half;
    // A clock that ends in a digit is taken as 24-hour time; otherwise its last two characters
    // must prove to be AM or PM.
    if (clock.size() >= 2 && !IsDigit(clock.back())) {
        half = clock.substr(clock.size() - 2);
        clock.remove_suffix(2);
    }
    if (!ClockTime(clock, hour, minute)) return false;
    if (!half.empty()) {
        bool pm = (half[0] | 0x20) == 'p';
        if ((!pm && (half[0] | 0x20) != 'a') || (half[1] | 0x20) != 'm' || hour < 1 || hour > 12) return false;
        // The remainder turns 12 into 0 before the half day is added: 12 AM gives 0, 12 PM gives
        // 12 and 2 PM gives 14.
        hour = hour % 12 + (pm ? 12 : 0);
    }

    std::string_view what = text(2);
    bool dir = what.size() == 5 && what[0] == '<' && (what[1] | 0x20) == 'd' && (what[2] | 0x20) == 'i' &&
               (what[3] | 0x20) == 'r' && what[4] == '>';
    int64_t size = 0;
    if (!dir && !Size(what, size)) return false;
    // Folders have a column of blanks before their name; a size is followed by one blank.
    size_t nameAt = t[2].end + 1;
    // With no fourth token the folder has no name; the line's length as the start makes the next
    // check refuse it.
    if (dir) nameAt = t.size() > 3 ? t[3].begin : line.size();
    if (nameAt >= line.size()) return false;
    return Entry(line.substr(nameAt), dir, false, size, year, month, day, hour, minute, e);
}

std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

std::string TFtpListEntry::DateText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", Day, Month, Year);
    return buf;
}

std::string TFtpListEntry::TimeText() const {
    return TwoDigits(Hour) + ":" + TwoDigits(Minute) + ":" + TwoDigits(Second);
}

TFtpListDate FtpListToday() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

bool ParseFtpListLine(std::string_view line, const TFtpListDate& today, TFtpListEntry& out) {
    std::vector<Token> t = Tokens(line);
    // Four tokens are the least a DOS line has (date, time, size or folder mark, name), and the
    // parsers read the first three without checking again.
    if (t.size() < 4) return false;
    if (IsDigit(line[t[0].begin])) return ParseDos(line, t, out);
    return ParseUnix(line, t, today, out);
}

bool FtpMaskMatches(std::string_view mask, std::string_view name) {
    // Greedy match with one backtrack point: the last "*" seen.
    size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            // The last "*" swallows one more byte and the rest of the mask is tried again from
            // there. For mask "*.htm" and name "a.b.htm" the first "." matches, "b" fails against
            // "h", and the retries reach the second ".", after which the rest fits. Earlier stars
            // need no retry, so the work stays within mask length times name length.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    // The name is used up here, so the mask must be too; an empty mask matches only an empty name.
    return m == mask.size();
}

}  // namespace plat
