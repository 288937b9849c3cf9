/*
 * Converts between calendar fields, Unix times, packed file dates and a floating-point date-time
 * that counts days from 30 December 1899, and formats such values as text. Conversions from a
 * date-time go through Split, which makes a day number and milliseconds; Join is the way back.
 * Below day 0 the fraction still counts forward from midnight, so plain floor arithmetic on a
 * value would give the wrong time. The formatter walks a pattern letter by letter and calls itself
 * for the patterns held in the settings. Names of days and months are fixed English words.
 */
#include "platform/datetime.h"

#include <cmath>
#include <cstdio>
#include <sys/time.h>

namespace plat {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMinDay = -693593;  // 1 January 0001
constexpr int64_t kMaxDay = 2958465;  // 31 December 9999

const char* const kShortDay[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDay[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char* const kShortMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonth[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

// Days since 30 Dec 1899 of a proleptic Gregorian date (civil-from-days inverse).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as months of the year before, so a leap day falls at the end of
    // the counted year. For 1 January 1900, y is 1899, doy is 306 and the result is day 2.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1 January 1970 counted from 1 March of year 0, and 25569 is the
    // same date counted from 30 December 1899.
    return era * 146097 + doe - 719468 + 25569;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    int64_t z = days - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The divisions take out the leap days of the 400-year era, so that dividing by 365 gives the
    // right year even on its last day.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month 0 is March. Day 2 gives doy 306 and mp 10, which is January, day 306 - 306 + 1 = 1.
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Splits a value into its day number (truncated toward zero) and the milliseconds of its time.
void Split(TDateTime dt, int64_t& days, int64_t& msOfDay) {
    // The range test comes before llround, whose result is unspecified for NaN or values too large
    // for it. It allows one day beyond each end of the calendar.
    if (!std::isfinite(dt) || dt < double(kMinDay) - 1 || dt > double(kMaxDay) + 1)
        throw EConvertError("Invalid date-time value");
    // Rounding to whole milliseconds first lets a value a hair below midnight carry into the next
    // day. -1.25 gives day -1 and 21600000 ms, which is 06:00 on 29 December 1899.
    const int64_t total = std::llround(dt * MSecsPerDay);
    days = total / kMsPerDay;
    msOfDay = (total < 0 ? -total : total) % kMsPerDay;
}

// The counterpart of Split: for a negative day the time is subtracted, so day -1 at 06:00 becomes
// -1.25 and not -0.75.
TDateTime Join(int64_t days, int64_t msOfDay) {
    const double frac = double(msOfDay) / MSecsPerDay;
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

std::string Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

bool HasAmPm(std::string_view f) {
    std::string l = LowerCase(f);
    return l.find("am/pm") != std::string::npos || l.find("a/p") != std::string::npos ||
           l.find("ampm") != std::string::npos;
}

void Format(std::string_view f, TDateTime dt, const TFormatSettings& fs, std::string& out, int depth);

void Append(std::string_view f, TDateTime dt, const TFormatSettings& fs, std::string& out, int depth) {
    if (depth < 3) Format(f, dt, fs, out, depth + 1);  // nested formats cannot loop
}

void Format(std::string_view f, TDateTime dt, const TFormatSettings& fs, std::string& out, int depth) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    // The whole pattern is searched beforehand because the hour usually stands before the marker
    // that makes it a twelve-hour one.
    const bool twelve = HasAmPm(f);
    bool minutesNext = false;  // "m" right after "h" means minutes
    size_t i = 0;
    // Consumes a run of one letter in either case and returns its length, which selects the form
    // of the field.
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < f.size() && LowCaseChar(f[i + n]) == c) ++n;
        i += n;
        return static_cast<int>(n);
    };
    while (i < f.size()) {
        const char raw = f[i];
        const char c = LowCaseChar(raw);
        if (raw == '\'' || raw == '"') {
            // Quoted text is copied without its quotes. If the closing quote is missing, the rest
            // of the pattern is literal and i passes the end, which stops the loop.
            size_t end = f.find(raw, i + 1);
            if (end == std::string_view::npos) end = f.size();
            out.append(f.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (c == 'a') {
            std::string_view rest = f.substr(i);
            auto starts = [&](std::string_view w) { return StartsText(w, rest); };
            if (starts("am/pm") || starts("a/p")) {
                const bool longForm = starts("am/pm");
                std::string word = h < 12 ? (longForm ? "am" : "a") : (longForm ? "pm" : "p");
                // The case of the first letter decides for the whole marker: "AM/PM" gives "PM"
                // and "am/pm" gives "pm". An "a" that starts no marker falls through to the
                // default branch and is copied.
                if (raw == 'A') word = UpperCase(word);
                out += word;
                i += longForm ? 5 : 3;
                continue;
            }
            if (starts("ampm")) {
                out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
                continue;
            }
        }
        // On the twelve-hour clock 0 and 12 both show as 12, and 13 shows as 1.
        const int hour = twelve ? (h % 12 == 0 ? 12 : h % 12) : h;
        switch (c) {
        case 'c': {
            ++i;
            Append(fs.ShortDateFormat, dt, fs, out, depth);
            // At midnight the time is left out; milliseconds alone do not bring it back.
            if (h != 0 || mi != 0 || s != 0) {
                out += ' ';
                Append(fs.LongTimeFormat, dt, fs, out, depth);
            }
            minutesNext = false;
            break;
        }
        case 'd': {
            int n = run('d');
            // DayOfWeek counts from 1 for Sunday, while the name tables start at 0.
            int dow = DayOfWeek(dt) - 1;
            if (n == 1) out += std::to_string(d);
            else if (n == 2) out += Two(d);
            else if (n == 3) out += kShortDay[dow];
            else if (n == 4) out += kLongDay[dow];
            else if (n == 5) Append(fs.ShortDateFormat, dt, fs, out, depth);
            else Append(fs.LongDateFormat, dt, fs, out, depth);
            minutesNext = false;
            break;
        }
        case 'm': {
            int n = run('m');
            // "hh:mm" shows minutes, because the colon leaves minutesNext set. In "hh:mm mm" the
            // second run is the month again, since the first one clears the flag.
            if (minutesNext) out += n == 1 ? std::to_string(mi) : Two(mi);
            else if (n == 1) out += std::to_string(mo);
            else if (n == 2) out += Two(mo);
            else if (n == 3) out += kShortMonth[mo - 1];
            else out += kLongMonth[mo - 1];
            minutesNext = false;
            break;
        }
        case 'y': {
            int n = run('y');
            char b[16];
            // One or two letters give "26" for 2026; three or more give all four digits.
            if (n <= 2) std::snprintf(b, sizeof b, "%02d", y % 100);
            else std::snprintf(b, sizeof b, "%04d", y);
            out += b;
            minutesNext = false;
            break;
        }
        case 'h': {
            int n = run('h');
            out += n == 1 ? std::to_string(hour) : Two(hour);
            minutesNext = true;
            break;
        }
        case 'n': {
            int n = run('n');
            out += n == 1 ? std::to_string(mi) : Two(mi);
            minutesNext = false;
            break;
        }
        case 's': {
            int n = run('s');
            out += n == 1 ? std::to_string(s) : Two(s);
            minutesNext = false;
            break;
        }
        case 'z': {
            int n = run('z');
            char b[16];
            std::snprintf(b, sizeof b, n >= 3 ? "%03d" : "%d", ms);
            out += b;
            minutesNext = false;
            break;
        }
        case 't': {
            int n = run('t');
            Append(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, out, depth);
            minutesNext = false;
            break;
        }
        default:
            out += raw;
            ++i;
        }
    }
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The 0 for an invalid month makes TryEncodeDate refuse any day in it, so that method needs no
// month test of its own.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return false;
    date = double(DaysFromCivil(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The time is a fraction of a day: 06:00 is 21600000 of 86400000 ms, or 0.25.
    time = double(((int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

// Date and time are combined through Join and not simply added, so dates before 30 December 1899
// get their time on the right side of the day number. Invalid fields throw from the two encoders.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    const int64_t days = int64_t(EncodeDate(year, month, day));
    const int64_t ms = std::llround(EncodeTime(hour, min, sec, msec) * MSecsPerDay);
    return Join(days, ms);
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    int64_t days, ms;
    Split(dt, days, ms);
    CivilFromDays(days, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    int64_t days, ms;
    Split(dt, days, ms);
    msec = static_cast<int>(ms % 1000);
    sec = static_cast<int>(ms / 1000 % 60);
    min = static_cast<int>(ms / 60000 % 60);
    hour = static_cast<int>(ms / 3600000);
}

// Returns 1 for Sunday to 7 for Saturday. The added 7 keeps the remainder of negative days from
// going below zero. Day 2, 1 January 1900, gives (2 + 7 + 6) % 7 + 1 = 2, a Monday.
int DayOfWeek(TDateTime dt) {
    int64_t days, ms;
    Split(dt, days, ms);
    // 30 Dec 1899 (day 0) was a Saturday.
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

TDateTime UnixToDateTime(int64_t t) {
    // Rounds down for negative times too: -1 gives day -1 and second 86399, the last second of 31
    // December 1969. Plain division would give day 0 and a negative time.
    int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
    int64_t secs = t - days * 86400;
    return Join(days + 25569, secs * 1000);
}

// Milliseconds are rounded to the nearest second. A carry past midnight needs no care, as the sum
// simply runs into the next day.
int64_t DateTimeToUnix(TDateTime dt) {
    int64_t days, ms;
    Split(dt, days, ms);
    // Back to a linear count: the time of a negative value runs forward from its midnight.
    return (days - 25569) * 86400 + (ms + 500) / 1000;
}

TDateTime UnixToLocalDateTime(int64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm lt {};
    // A time the library cannot convert to local time is returned as UTC. Below, a leap second of
    // 60 is lowered to 59 because EncodeTime refuses it.
    if (!localtime_r(&tt, &lt)) return UnixToDateTime(t);
    return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                          lt.tm_sec > 59 ? 59 : lt.tm_sec, 0);
}

int64_t LocalDateTimeToUnix(TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    struct tm lt {};
    lt.tm_year = y - 1900;
    lt.tm_mon = mo - 1;
    lt.tm_mday = d;
    lt.tm_hour = h;
    lt.tm_min = mi;
    lt.tm_sec = s;
    // -1 lets mktime work out whether daylight saving time applies on that date.
    lt.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&lt)) + (ms >= 500 ? 1 : 0);
}

TDateTime Now() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t tt = tv.tv_sec;
    struct tm lt {};
    localtime_r(&tt, &lt);
    return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                          lt.tm_sec > 59 ? 59 : lt.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

TDateTime Date() {
    int64_t days, ms;
    Split(Now(), days, ms);
    return double(days);
}

bool TryDateTimeToFileDate(TDateTime dt, uint32_t& fileDate) {
    int y, mo, d, h, mi, s, ms;
    try {
        DecodeDate(dt, y, mo, d);
        DecodeTime(dt, h, mi, s, ms);
    } catch (const EConvertError&) {
        return false;
    }
    // The packed year has seven bits counted from 1980, so 2107 is the last one that fits. On
    // failure fileDate is left as it was.
    if (y < 1980 || y > 2107) return false;
    // Seconds are stored in steps of two, so 59 is packed as 29 and comes back as 58.
    fileDate = (uint32_t(y - 1980) << 25) | (uint32_t(mo) << 21) | (uint32_t(d) << 16) |
               (uint32_t(h) << 11) | (uint32_t(mi) << 5) | uint32_t(s / 2);
    return true;
}

bool TryFileDateToDateTime(uint32_t fileDate, TDateTime& dt) {
    const int y = int(fileDate >> 25) + 1980, mo = int(fileDate >> 21 & 15), d = int(fileDate >> 16 & 31);
    const int h = int(fileDate >> 11 & 31), mi = int(fileDate >> 5 & 63), s = int(fileDate & 31) * 2;
    TDateTime date, time;
    // The bit fields can hold impossible values, such as month 0 or second 62, so both encoders
    // must accept them before dt is set. Adding the parts is enough here because dates from 1980
    // on are positive.
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time)) return false;
    dt = date + time;
    return true;
}

const TFormatSettings& DefaultFormatSettings() {
    static const TFormatSettings fs;
    return fs;
}

std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
    std::string out;
    Format(format, dt, fs, out, 0);
    return out;
}

// Pattern "c" leaves out a midnight time, so a whole-day value prints as a date alone, whereas
// TimeToStr still prints the time.
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }
std::string DateToStr(TDateTime dt) { return FormatDateTime("ddddd", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("tt", dt); }

}  // namespace plat
