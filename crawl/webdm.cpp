/*
 * Gathers text helpers on Tdb: passwords passed on to plat for coding, the lookup of a user agent
 * by name, the parsing of HTTP dates, and the splitting of URLs into host, folder and file. Input
 * that cannot be used gives a plain default rather than an error, such as the built-in agent, a
 * zero date or empty strings. The date parser asks the replaceable Clock for the current year, so
 * its reading of two-digit years depends on it.
 */
#include "crawl/webdm.h"

#include "crawl/parseutils.h"
#include "platform/apppaths.h"
#include "platform/credentials.h"
#include "platform/datetime.h"
#include "platform/stringlist.h"
#include "platform/strings.h"
#include "platform/url.h"

namespace prowl {

// Starts null and must be set before anything goes through it.
Tdb* db = nullptr;

namespace {

const char* const kDefaultAgent = "QBRK - VTQ Scanner";

int IndexIn(const std::string& name, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (name == names[i]) return i;  // case included
    return -1;
}

const char* const kShortDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kLongDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Trims text, then cuts the part before sep off it (the whole text when sep is absent).
std::string NextPart(std::string& text, const char* sep) {
    // Trimming before every cut absorbs repeated blanks: in "Mar  5 10:20:30" the day still comes
    // out as "5" and not as an empty part.
    text = plat::Trim(text);
    std::string head;
    SplitAt(sep, text, true, head);
    return head;
}

// A whole number from 0 to 65535 written in decimal digits; -1 for anything else.
int WholeNumber(const std::string& s) {
    if (s.empty()) return -1;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
        // Checked at each digit, so a long run of digits ends here before v can overflow.
        if (v > 65535) return -1;
    }
    return static_cast<int>(v);
}

// The latest year ending in the two digits yy that lies no more than 50 years after now.
int WindowYear(int yy, int now) {
    int limit = now + 50;
    // The number of years to step back from limit, kept within 0 to 99 even if the difference is
    // negative. With now 2024 the limit is 2074: 94 steps back 80 to 1994, and 70 steps back 4 to
    // 2070.
    int back = ((limit - yy) % 100 + 100) % 100;
    return limit - back;
}

}  // namespace

Tdb::Tdb(std::string appFolder) : Clock(plat::Now), appFolder_(std::move(appFolder)) {}

void Tdb::EncodePassword(const std::string& Password, std::string& Stored) { Stored = plat::EncodePassword(Password); }
std::string Tdb::EncodePassword(const std::string& Password) { return plat::EncodePassword(Password); }
void Tdb::DecodePassword(const std::string& Stored, std::string& Password) { Password = plat::DecodePassword(Stored); }
std::string Tdb::DecodePassword(const std::string& Stored) { return plat::DecodePassword(Stored); }
void Tdb::SwapLetterCase(std::string& Text) { plat::SwapLetterCase(Text); }

void Tdb::GetUserAgent(const std::string& Name, std::string& Agent) {
    // Set first, so every early return leaves a usable agent.
    Agent = kDefaultAgent;
    if (plat::Trim(Name).empty() || plat::LowerCase(Name) == "default") return;
    plat::TStringList lines;
    try {
        lines.LoadFromFile(plat::AppPath(appFolder_, "Lists\\useragents.lls"));
    } catch (...) {
        lines.Clear();  // no file or an unreadable one: no lines
    }
    lines.Insert(0, std::string("Default=") + kDefaultAgent);
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        // The first "=" separates name and value, so an agent text may itself contain "=".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Case is ignored but blanks are not: a space before the "=" keeps the line from matching.
        if (!plat::SameText(std::string_view(line).substr(0, eq), Name)) continue;
        std::string value = plat::Trim(std::string_view(line).substr(eq + 1));
        // The first matching line ends the search; if its value is blank, the default agent stays.
        if (!value.empty()) Agent = value;
        return;
    }
}

std::string Tdb::GetUserAgent(const std::string& Name) {
    std::string agent;
    GetUserAgent(Name, agent);
    return agent;
}

// The 1-based position of the comma selects the layout: "Tue, 05 Mar 2024 10:20:30 GMT" has it at
// 4, "Tuesday, 05-Mar-24 10:20:30 GMT" at 8, and "Tue Mar  5 10:20:30 2024" has none (0). The
// weekday must be a known name but is not compared with the date. Returns 0 for text that does not
// fit.
plat::TDateTime Tdb::ParseHttpDate(const std::string& Text) {
    std::string s = plat::Trim(Text);
    if (s.empty() || plat::SameText(s, "unknown")) return 0;
    const int comma = plat::Pos(",", s);
    std::string dayText, monthText, yearText, rest;
    bool rfc850 = false;
    if (comma == 4) {
        if (IndexIn(s.substr(0, 3), kShortDays, 7) < 0) return 0;
        rest = s.substr(4);
        dayText = NextPart(rest, " ");
        monthText = NextPart(rest, " ");
        yearText = NextPart(rest, " ");
    } else if (comma >= 7 && comma <= 10) {
        if (IndexIn(s.substr(0, size_t(comma - 1)), kLongDays, 7) < 0) return 0;
        rest = s.substr(size_t(comma));
        dayText = NextPart(rest, "-");
        monthText = NextPart(rest, "-");
        yearText = NextPart(rest, " ");
        rfc850 = true;
    } else if (comma == 0) {
        rest = s;
        if (IndexIn(NextPart(rest, " "), kShortDays, 7) < 0) return 0;
        monthText = NextPart(rest, " ");
        dayText = NextPart(rest, " ");
    } else {
        return 0;
    }
    const std::string hourText = NextPart(rest, ":");
    const std::string minuteText = NextPart(rest, ":");
    // What follows the seconds stays in rest. It is the year in the layout without a comma; in the
    // others it is the zone, which is ignored, so the time is taken as written.
    const std::string secondText = NextPart(rest, " ");
    if (comma == 0) yearText = plat::Trim(rest);

    // IndexIn gives -1 for an unknown name, which becomes month 0 and is refused below.
    const int month = IndexIn(monthText, kMonths, 12) + 1;
    if (month == 0) return 0;
    int day = WholeNumber(dayText), year = WholeNumber(yearText);
    const int hour = WholeNumber(hourText), minute = WholeNumber(minuteText), second = WholeNumber(secondText);
    if (day < 0 || year < 0 || hour < 0 || minute < 0 || second < 0) return 0;
    // Only the dashed layout has its short year widened; a four-digit year there is kept.
    if (rfc850 && year < 100) {
        int nowYear, nowMonth, nowDay;
        plat::DecodeDate(Clock ? Clock() : plat::Now(), nowYear, nowMonth, nowDay);
        year = WindowYear(year, nowYear);
    }
    plat::TDateTime date, time;
    // Refuses impossible values such as 31 Feb or hour 25, so the final encoding gets only parts
    // that passed.
    if (!plat::TryEncodeDate(year, month, day, date) || !plat::TryEncodeTime(hour, minute, second, 0, time)) return 0;
    return plat::EncodeDateTime(year, month, day, hour, minute, second, 0);
}

namespace {

// Splits a URL path (query included) into folder and file at the last "/" before any "?".
void SplitPath(const std::string& path, std::string& FileName, std::string& Dir) {
    size_t q = path.find('?');
    // The backward search starts at the "?", so slashes in the query do not count:
    // "/a/x.asp?u=/b/c" gives folder "/a/" and file "x.asp?u=/b/c".
    size_t slash = path.rfind('/', q == std::string::npos ? std::string::npos : q);
    if (q != std::string::npos && slash != std::string::npos && slash > q) slash = std::string::npos;
    if (slash == std::string::npos) {
        Dir.clear();
        FileName = path;
        return;
    }
    Dir = path.substr(0, slash + 1);
    FileName = path.substr(slash + 1);
}

void SplitParsed(const std::string& url, std::string& Host, std::string& FileName, std::string& Dir) {
    plat::TUrlParts parts;
    // On failure the outputs keep the empty values SplitUrlParts gave them.
    if (!plat::ParseUrl(url, parts)) return;
    Host = parts.Server;
    SplitPath(parts.Path, FileName, Dir);
}

// The drive part of a local path with "/" separators: "C" of "C:/x", "//server/share" of a
// network path, "" otherwise; path keeps what follows the drive.
std::string TakeDrive(std::string& path, bool letter) {
    if (letter) {
        if (path.size() >= 2 && path[1] == ':' &&
            ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
            std::string drive = path.substr(0, 1);
            path.erase(0, 2);
            return drive;
        }
        return {};
    }
    if (path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
        size_t server = path.find('/', 2);
        // In "//srv/pub/d/x" the slash after the share is at 9, so the drive is "//srv/pub" and
        // path keeps "/d/x". With no such slash the whole path is the drive.
        size_t share = server == std::string::npos ? std::string::npos : path.find('/', server + 1);
        std::string drive = path.substr(0, share);
        path.erase(0, share == std::string::npos ? path.size() : share);
        return drive;
    }
    return {};
}

}  // namespace

// The first six characters, lower-cased, choose the branch, so each start compared below must be
// exactly six long.
void Tdb::SplitUrlParts(const std::string& Url, std::string& Host, std::string& FileName, std::string& Dir) {
    Host.clear();
    FileName.clear();
    Dir.clear();
    const std::string start = plat::LowerCase(Url.substr(0, 6));
    if (start == "http:/" || start == "https:") {
        SplitParsed(Url, Host, FileName, Dir);
    } else if (start == "ftp://") {
        SplitParsed("http://" + Url.substr(6), Host, FileName, Dir);
    } else if (start == "mailto") {
        // "mailto:a@h?subject=x" gives Host "h" and Dir "a@h?subject=x"; FileName stays empty.
        size_t at = Url.find('@');
        if (at != std::string::npos) {
            std::string domain = Url.substr(at + 1);
            Host = domain.substr(0, domain.find('?'));
        }
        size_t colon = Url.find(':');
        if (colon != std::string::npos) Dir = Url.substr(colon + 1);
    } else if (start == "file:/") {
        size_t sep = Url.find("://");
        if (sep == std::string::npos) return;
        std::string path = Url.substr(sep + 3);
        for (char& c : path)
            if (c == '\\') c = '/';
        const bool letter = path.find(":/") != std::string::npos;
        if (letter) {
            path.erase(0, path.find_first_not_of('/'));
        } else {
            while (path.compare(0, 3, "///") == 0) path.erase(0, 1);
        }
        Host = TakeDrive(path, letter);
        size_t slash = path.rfind('/');
        Dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        FileName = slash == std::string::npos ? path : path.substr(slash + 1);
    } else {
        size_t sep = Url.find("://");
        if (sep == std::string::npos) return;
        std::string rest = Url.substr(sep + 3);
        size_t slash = rest.find('/');
        Host = rest.substr(0, slash);
        if (slash != std::string::npos) Dir = rest.substr(slash + 1);
    }
}

}  // namespace prowl
