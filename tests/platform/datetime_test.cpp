/*
 * Checks date and time values held as one floating-point number: whole days counted from 30 Dec
 * 1899, with the time of day as the fraction. The tests pin known day numbers first, then use
 * encoding and decoding against each other for ranges, invalid input, Unix time and packed file
 * dates, and finally compare formatted text with fixed strings. Apart from the Unix-time test,
 * which switches the process time zone and puts it back, the tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/datetime.h"

using namespace plat;

// The 1900 rows pin the missing leap day: 1 Jan is 2, 1 Feb is 33, and 28 days later 1 Mar is 61.
// Spreadsheet-style counting with a 29 Feb 1900 would give 62 there.
TEST(DateTime, DayNumbersOfKnownDates) {
    struct Case {
        int y, m, d;
        double day;
    } cases[] = {
        {1899, 12, 30, 0},     {1899, 12, 31, 1},   {1900, 1, 1, 2},        {1900, 3, 1, 61},
        {1970, 1, 1, 25569},   {2000, 2, 29, 36585}, {2004, 1, 7, 37993},  {1899, 12, 29, -1},
        {1, 1, 1, -693593},    {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.day) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.day, y, m, d);
        // Packing the three parts into one number, such as 20000229, compares them in a single
        // check without letting a wrong month offset a wrong day.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.day;
    }
}

TEST(DateTime, InvalidDatesAndTimesAreRefused) {
    // The rows cover 29 Feb in non-leap years, including the centuries 1900 and 2100, then month,
    // day and year values just outside their ranges. Years run from 1 to 9999.
    const int bad[][3] = {{1900, 2, 29}, {2001, 2, 29}, {2100, 2, 29}, {2000, 13, 1}, {2000, 0, 1},
                          {2000, 4, 31}, {2000, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& b : bad) {
        // The odd start value shows that a refused date leaves the output argument untouched.
        TDateTime d = -42;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], d)) << b[0] << "-" << b[1] << "-" << b[2];
        EXPECT_EQ(d, -42);
        EXPECT_THROW(EncodeDate(b[0], b[1], b[2]), EConvertError);
    }
    TDateTime t;
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, t));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
    int y, m, d;
    // NaN fails every ordinary comparison, so a plain range test can let it through. 1e12 is far
    // above 2958465, the day number of 31 Dec 9999.
    EXPECT_THROW(DecodeDate(NAN, y, m, d), EConvertError);
    EXPECT_THROW(DecodeDate(1e12, y, m, d), EConvertError);
}

TEST(DateTime, LeapYears) {
    struct Case {
        int year;
        bool leap;
    } cases[] = {{1600, true}, {1700, false}, {1900, false}, {2000, true},
                 {2004, true}, {2023, false}, {2100, false}, {2400, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
        EXPECT_EQ(DaysInMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
    }
}

TEST(DateTime, EveryDayRoundTripsAndFollowsItsPredecessor) {
    // The span crosses the leap centuries 1600, 2000 and 2400 as well as ordinary ones such as
    // 1700 and 1900. Whole day numbers of this size are exact in a double, so stepping by 1 and
    // comparing with == is sound.
    TDateTime first = EncodeDate(1580, 1, 1), last = EncodeDate(2420, 12, 31);
    // Starts as the day before the first one, so the first pass takes the new-year branch.
    int py = 1579, pm = 12, pd = 31;
    for (TDateTime day = first; day <= last; day += 1) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), day);
        // The next calendar day of the previous one, leap days included.
        bool nextDay = y == py && m == pm && d == pd + 1;
        bool nextMonth = y == py && m == pm + 1 && d == 1 && pd == DaysInMonth(py, pm);
        bool nextYear = y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31;
        ASSERT_TRUE(nextDay || nextMonth || nextYear) << y << "-" << m << "-" << d;
        py = y, pm = m, pd = d;
    }
}

TEST(DateTime, TimesRoundTripToTheMillisecond) {
    const int times[][4] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {6, 0, 0, 0}, {12, 30, 15, 500}, {23, 59, 59, 999}};
    for (const auto& t : times) {
        // One day lies after day 0 and two before it, because the fraction is applied differently
        // on the two sides.
        for (TDateTime day : {EncodeDate(2000, 2, 29), EncodeDate(1899, 12, 29), EncodeDate(1850, 6, 1)}) {
            TDateTime time = EncodeTime(t[0], t[1], t[2], t[3]);
            // Before day 0 the fraction is subtracted: 29 Dec 1899 is -1, and 06:00 on it is -1 -
            // 0.25 = -1.25. Adding would give -0.75, whose whole part is another day.
            TDateTime dt = day >= 0 ? day + time : day - time;
            int y, m, d, h, n, s, ms;
            DecodeDate(dt, y, m, d);
            DecodeTime(dt, h, n, s, ms);
            EXPECT_EQ(EncodeDate(y, m, d), day);
            // Hours, minutes and milliseconds of the minute get separate digit groups:
            // 12:30:15.500 becomes 1230 * 100000 + 15500 = 123015500.
            EXPECT_EQ((h * 100 + n) * 100000 + s * 1000 + ms, (t[0] * 100 + t[1]) * 100000 + t[2] * 1000 + t[3]);
        }
    }
    // A value a hair below midnight rounds into the next day, not to 24:00.
    int y, m, d, h, n, s, ms;
    // 1e-10 of a day is about 9 microseconds, less than half a millisecond. Date and time must
    // round the same way, or the result would be the old date with the new midnight.
    DecodeDate(2.0 - 1e-10, y, m, d);
    DecodeTime(2.0 - 1e-10, h, n, s, ms);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(y, 1900);
    EXPECT_EQ(h + n + s + ms, 0);
    // Before day 0 the time counts forward from the day's midnight: -1.25 is 29 Dec 1899 06:00.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
}

TEST(DateTime, UnixTimeInUtcAndLocalTime) {
    EXPECT_EQ(UnixToDateTime(0), 25569.0);
    EXPECT_EQ(UnixToDateTime(951782400), EncodeDate(2000, 2, 29));
    EXPECT_EQ(UnixToDateTime(951782400 + 86399), EncodeDateTime(2000, 2, 29, 23, 59, 59, 0));
    // -2209161600 seconds is -25569 days, which is day 0. Another 18 hours back gives 06:00 on 29
    // Dec, stored as -1.25 and not as the plain quotient -0.75.
    EXPECT_EQ(UnixToDateTime(-2209161600 - 64800), EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
    for (int64_t t : {int64_t(0), int64_t(951782400), int64_t(4102444799), int64_t(-86401),
                      int64_t(-2209161600 - 64800), int64_t(1073483109)})
        EXPECT_EQ(DateTimeToUnix(UnixToDateTime(t)), t) << t;

    const char* oldTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards oldTz serves just
    // to tell an unset variable from an empty one.
    std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "EST5", 1);  // fixed five hours west, no summer time
    ::tzset();
    EXPECT_EQ(UnixToLocalDateTime(0), EncodeDateTime(1969, 12, 31, 19, 0, 0, 0));
    // 19:00 five hours west of UTC is midnight UTC of the next day, hence the extra 86400 seconds.
    EXPECT_EQ(LocalDateTimeToUnix(EncodeDateTime(2000, 2, 29, 19, 0, 0, 0)), 951782400 + 86400);
    EXPECT_EQ(LocalDateTimeToUnix(UnixToLocalDateTime(1073483109)), 1073483109);
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    TDateTime now = Now();
    EXPECT_LT(std::fabs(LocalDateTimeToUnix(now) - int64_t(std::time(nullptr))), 5);
    EXPECT_EQ(Date(), std::floor(Now()));
}

TEST(DateTime, FormatLetters) {
    const TDateTime dt = EncodeDateTime(2004, 1, 7, 14, 5, 9, 7);  // a Wednesday
    struct Case {
        const char* format;
        const char* want;
    } cases[] = {
        {"dd/mm/yyyy hh:nn:ss", "07/01/2004 14:05:09"},
        {"d/m/yy", "7/1/04"},
        {"ddd, dd mmm yyyy", "Wed, 07 Jan 2004"},
        {"dddd d mmmm", "Wednesday 7 January"},
        {"DDDD D MMMM YYYY", "Wednesday 7 January 2004"},
        {"hh:mm", "14:05"},                      // m after h is the minute
        {"h:nn am/pm", "2:05 pm"},
        {"h:nn AM/PM", "2:05 PM"},
        {"hh a/p", "02 p"},
        {"h ampm", "2 PM"},
        {"s.zzz z", "9.007 7"},
        {"'dd' \"mm\" yyyy", "dd mm 2004"},
        {"ddddd", "07/01/2004"},
        {"dddddd", "Wednesday, 7 January 2004"},
        {"t|tt", "14:05|14:05:09"},
        {"c", "07/01/2004 14:05:09"},
        {"x-q!", "x-q!"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt), c.want) << c.format;
    // On the twelve-hour clock hour 0 is written as 12.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 30, 0, 0)), "12:30 am");
    // Sunday counts as 1, so Wednesday is 4. Day 0 was a Saturday, 7, and day -1 must wrap to
    // Friday, 6, where a plain remainder of a negative number would go wrong.
    EXPECT_EQ(DayOfWeek(dt), 4);
    EXPECT_EQ(DayOfWeek(0), 7);
    EXPECT_EQ(DayOfWeek(-1), 6);
}

TEST(DateTime, StandardTextLeavesTheTimeOutAtMidnight) {
    EXPECT_EQ(DateTimeToStr(EncodeDate(2004, 1, 7)), "07/01/2004");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2004, 1, 7, 0, 0, 1, 0)), "07/01/2004 00:00:01");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2000, 2, 29, 23, 59, 59, 0)), "29/02/2000 23:59:59");
    EXPECT_EQ(DateToStr(EncodeDateTime(2000, 2, 29, 23, 59, 59, 0)), "29/02/2000");
    EXPECT_EQ(TimeToStr(EncodeDateTime(2000, 2, 29, 8, 7, 6, 0)), "08:07:06");
}

TEST(DateTime, FileDatesKeepTwoSecondsAndTheirYearRange) {
    uint32_t fd = 0;
    // Seconds are stored in steps of two, rounded down: 9 becomes 8 on the way back, while the
    // even 58 below survives.
    ASSERT_TRUE(TryDateTimeToFileDate(EncodeDateTime(2004, 1, 7, 14, 5, 9, 0), fd));
    TDateTime back;
    ASSERT_TRUE(TryFileDateToDateTime(fd, back));
    EXPECT_EQ(back, EncodeDateTime(2004, 1, 7, 14, 5, 8, 0));
    ASSERT_TRUE(TryDateTimeToFileDate(EncodeDateTime(2000, 2, 29, 23, 59, 58, 0), fd));
    ASSERT_TRUE(TryFileDateToDateTime(fd, back));
    EXPECT_EQ(back, EncodeDateTime(2000, 2, 29, 23, 59, 58, 0));
    // The next four lines test both edges of the year range, 1980 to 2107, at the last moment
    // inside and the first outside.
    EXPECT_TRUE(TryDateTimeToFileDate(EncodeDate(1980, 1, 1), fd));
    EXPECT_TRUE(TryDateTimeToFileDate(EncodeDateTime(2107, 12, 31, 23, 59, 59, 0), fd));
    EXPECT_FALSE(TryDateTimeToFileDate(EncodeDateTime(1979, 12, 31, 23, 59, 59, 0), fd));
    EXPECT_FALSE(TryDateTimeToFileDate(EncodeDate(2108, 1, 1), fd));
    EXPECT_FALSE(TryFileDateToDateTime(0, back));                        // month 0
    // The hour field has five bits and can hold up to 31. Month and day are valid here, so the
    // hour alone causes the refusal.
    EXPECT_FALSE(TryFileDateToDateTime((24u << 11) | (1u << 21) | (1u << 16), back));  // hour 24
}
