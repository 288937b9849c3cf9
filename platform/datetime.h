// Date-time values as the class library keeps them: a double counting days since
// 30 December 1899 (day 1 is 31 December 1899) plus the elapsed fraction of the day.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/strings.h"

namespace plat {

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr TDateTime UnixDateDelta = 25569.0;  // 1 January 1970

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

// Years 1..9999; false (or EConvertError from EncodeDate) for an invalid date.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
// A value that is not finite or lies outside years 1..9999 is an EConvertError here and in
// everything that decodes (formatting included). The value is rounded to the millisecond
// first; the time of a negative value counts forward from its midnight as the class library
// does (-1.25 is 29 Dec 1899, 06:00).
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime dt);  // 1 Sunday .. 7 Saturday

TDateTime Now();   // local date and time
TDateTime Date();  // local date, time 0

// time_t seconds since 1970 UTC to a value in UTC or in local time, and back.
TDateTime UnixToDateTime(int64_t t);
int64_t DateTimeToUnix(TDateTime dt);  // rounded to the second
TDateTime UnixToLocalDateTime(int64_t t);
int64_t LocalDateTimeToUnix(TDateTime dt);

// The two-second file-date format (years 1980..2107); false outside that range.
bool TryDateTimeToFileDate(TDateTime dt, uint32_t& fileDate);
bool TryFileDateToDateTime(uint32_t fileDate, TDateTime& dt);

// The texts this build uses in place of the user's locale.
struct TFormatSettings {
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd, d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM", TimePMString = "PM";
};
const TFormatSettings& DefaultFormatSettings();

// The class library's format letters: d dd ddd dddd ddddd (short date) dddddd (long date),
// m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, t tt (short/long
// time), am/pm, a/p, ampm, c (short date, then long time unless exactly midnight), "/" and ":"
// as themselves, '...' and "..." literals. Other characters are copied.
std::string FormatDateTime(std::string_view format, TDateTime dt,
                           const TFormatSettings& fs = DefaultFormatSettings());
// Short date + " " + long time, the time left out at exactly midnight ("c").
std::string DateTimeToStr(TDateTime dt);
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);

}  // namespace plat
