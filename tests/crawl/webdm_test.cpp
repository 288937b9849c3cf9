/*
 * Checks the Tdb class: passwords in the old and the protected form, user agent names from a list
 * file, HTTP dates turned into day numbers, and addresses split into host, file and folder. A Tdb
 * is built from a program folder ending in a slash, and tests that need no files pass one that
 * does not exist. Clock is a replaceable member, which lets the date tests fix the current year
 * that two-digit years are measured against.
 */
#include <gtest/gtest.h>

#include "crawl/webdm.h"
#include "platform/credentials.h"
#include "tests/support/tempdir.h"

#include <cstdlib>

using prowl::Tdb;

namespace {
// 6 November 1994 08:49:37 as a date-time value.
const double k1994 = 34644 + (8 * 3600 + 49 * 60 + 37) / 86400.0;
}  // namespace

TEST(TdbPasswords, ReadsOldFormAndProtectsNewValues) {
    // XDG_CONFIG_HOME is pointed at this folder before anything is encoded, because the default
    // key file lies below it and would otherwise land in the user's own configuration.
    testsupport::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    Tdb data(dir.path() + "/");
    std::string pw;
    // DecodePassword comes in two overloads, one filling a string and one returning it. Values in
    // the old form must stay readable, also when line breaks split them, while text that cannot be
    // decoded gives "".
    data.DecodePassword("qZj2sKnnDJa=", pw);
    EXPECT_EQ(pw, "secret");
    EXPECT_EQ(data.DecodePassword("AwHIsemZ\r\nBuDemJLzEMnHpq=="), " pass word ");
    EXPECT_EQ(data.DecodePassword("garbage!"), "");
    EXPECT_EQ(data.EncodePassword(""), "");
    std::string stored;
    data.EncodePassword(" my pass ", stored);
    // New values are written in the protected form only, and the blanks at both ends must survive
    // because they belong to the password.
    EXPECT_TRUE(plat::IsProtectedPassword(stored));
    EXPECT_EQ(data.DecodePassword(stored), " my pass ");
    std::string t = "Ab-z";
    Tdb::SwapLetterCase(t);
    EXPECT_EQ(t, "aB-Z");
}

TEST(TdbUserAgent, NamesFromTheListFileOfTheProgramFolder) {
    testsupport::TempDir dir;
    // Names match in any case and the first of two equal names wins, so "BOT" gives "My Agent" and
    // not "Second". A blank value counts as no entry. The Default line has no effect, since that
    // name stands for the built-in agent.
    dir.write("Lists/useragents.lls", "Bot= My Agent \r\nEmpty=  \r\nnoequals\r\nbot=Second\r\nDefault=Other\r\n");
    Tdb data(dir.path() + "/");
    const std::pair<const char*, const char*> cases[] = {
        {"", "QBRK - VTQ Scanner"},        {"   ", "QBRK - VTQ Scanner"},    {"default", "QBRK - VTQ Scanner"},
        {"DEFAULT", "QBRK - VTQ Scanner"}, {"Bot", "My Agent"},              {"BOT", "My Agent"},
        {"Empty", "QBRK - VTQ Scanner"},   {"Missing", "QBRK - VTQ Scanner"}, {"noequals", "QBRK - VTQ Scanner"},
    };
    for (auto [name, agent] : cases) EXPECT_EQ(data.GetUserAgent(name), agent) << "[" << name << "]";

    testsupport::TempDir empty;
    Tdb bare(empty.path() + "/");
    std::string agent = "x";
    bare.GetUserAgent("Bot", agent);
    EXPECT_EQ(agent, "QBRK - VTQ Scanner") << "no list file gives the default";
}

TEST(TdbHttpDate, ThreeFormsGiveTheSameMoment) {
    Tdb data("/nonexistent/");
    // A fixed clock is needed for the two-digit year 94: 2094 would lie 68 years ahead of 2026, so
    // the year is taken as 1994.
    data.Clock = [] { return plat::EncodeDate(2026, 6, 1); };
    // The zone does not shift the result: "+0100" gives the same value as "GMT" or no zone at all.
    // Outer blanks and a one-digit day or hour are accepted too.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "  Sun, 06 Nov 1994 08:49:37  ", "Sun, 6 Nov 1994 8:49:37 +0100"})
        EXPECT_DOUBLE_EQ(data.ParseHttpDate(text), k1994) << text;
    // The value counts days from 30 December 1899. The year 2000 is a leap year because 400
    // divides it, unlike 1900, which the next test refuses.
    EXPECT_DOUBLE_EQ(data.ParseHttpDate("Tue, 29 Feb 2000 00:00:00 GMT"), 36585.0);
}

TEST(TdbHttpDate, NoDateGivesZero) {
    Tdb data("/nonexistent/");
    data.Clock = [] { return plat::EncodeDate(2026, 6, 1); };
    // Zero means that there is no date, so one bad field voids the whole text instead of giving a
    // partly filled date. Names are compared with their case, and the long and short day names
    // belong to their own forms and cannot be swapped.
    for (const char* text : {
             "", "   ", "Unknown", "UNKNOWN", "N/A",
             "sun, 06 Nov 1994 08:49:37 GMT",     // day name case
             "Sun, 06 nov 1994 08:49:37 GMT",     // month name case
             "Sunday, 06-nov-94 08:49:37 GMT",    // month name case, RFC 850
             "Sun, 31 Nov 1994 08:49:37 GMT",     // 30-day month
             "Tue, 29 Feb 2022 08:49:37 GMT",     // not a leap year
             "Sunday, 29-Feb-23 08:49:37 GMT",    // not a leap year, two-digit year
             "Sun Feb 29 08:49:37 1900",          // century, not a leap year
             "Sun, 06 Nov 1994 24:00:00 GMT",     // hour 24
             "Sun, 06 Nov 1994 08:60:00 GMT",     // minute 60
             "Sun, 06 Nov 1994 08:49:60 GMT",     // second 60
             "Sun, 06 Nov 1994",                  // no time
             "Sun, 00 Nov 1994 08:49:37 GMT",     // day 0
             "Sun, 06 Nov 0 08:49:37 GMT",        // year 0
             "Sun, 06 Nov 1994 +8:49:37 GMT",     // not a whole number
             "Sun, 06 Nov 99999 08:49:37 GMT",    // above 65535
             "Sun, 06 Nov 12000 08:49:37 GMT",    // year beyond the calendar
             "Sunday, 06 Nov 1994 08:49:37 GMT",  // long name, short form
             "Sun, 06-Nov-94 08:49:37 GMT",       // short name, RFC 850 form
             "Sund, 06 Nov 1994 08:49:37 GMT",    // "," at position 5
             "Sun Nov 6 08:49:37 199x",           // asctime with a bad year
             "Xyz Nov  6 08:49:37 1994",          // asctime with a bad day name
         })
        EXPECT_EQ(data.ParseHttpDate(text), 0.0) << text;
}

TEST(TdbHttpDate, TwoDigitYearsFollowTheClock) {
    Tdb data("/nonexistent/");
    // A two-digit year is first placed in the century of the clock and moved back by 100 if it
    // lies more than 50 years ahead. Seen from 2026, 76 stays 2076, exactly 50 ahead, while 77
    // would be 51 ahead and becomes 1977.
    const struct {
        int now;
        const char* text;
        int year;
    } cases[] = {
        {2026, "Wednesday, 06-Nov-30 08:49:37 GMT", 2030}, {2026, "Friday, 06-Nov-76 08:49:37 GMT", 2076},
        {2026, "Saturday, 06-Nov-77 08:49:37 GMT", 1977},  {2090, "Saturday, 06-Nov-94 08:49:37 GMT", 2094},
        {2026, "Sunday, 06-Nov-1994 08:49:37 GMT", 1994},
    };
    for (const auto& c : cases) {
        data.Clock = [&] { return plat::EncodeDate(c.now, 12, 31); };
        Tdb ref("/nonexistent/");
        // The same moment with a four-digit year, which needs no clock, serves as the expected
        // value. It says "Sun" for whatever year is used, which works because the day name is not
        // checked against the date.
        std::string full = std::string("Sun, 06 Nov ") + std::to_string(c.year) + " 08:49:37 GMT";
        EXPECT_DOUBLE_EQ(data.ParseHttpDate(c.text), ref.ParseHttpDate(full)) << c.text << " in " << c.now;
        // Without this, two refused texts would both give zero and the comparison above would
        // pass.
        EXPECT_NE(data.ParseHttpDate(c.text), 0.0);
    }
    // Years of the other two forms are taken as written.
    data.Clock = [] { return plat::EncodeDate(2026, 6, 1); };
    EXPECT_LT(data.ParseHttpDate("Sun, 06 Nov 94 08:49:37 GMT"), 0.0) << "year 94, before 1899";
}

TEST(TdbSplitUrlParts, HostFolderAndFile) {
    Tdb data("/nonexistent/");
    // The port and the fragment are dropped, while a query stays with the file, and slashes inside
    // it do not split: "a?x=/y/z" is one file name. For mailto the whole address goes into dir,
    // and the host is what stands between "@" and "?". For file addresses the host is the drive
    // letter, or server and share as in "//srv/share".
    const struct {
        const char *url, *host, *file, *dir;
    } cases[] = {
        {"http://h/a/b.htm?x=1", "h", "b.htm?x=1", "/a/"},
        {"HTTPS://H:8443/x", "H", "x", "/"},
        {"http://h", "h", "", "/"},
        {"http://h/a?x=/y/z", "h", "a?x=/y/z", "/"},
        {"http://[::1]:8080/p/q.htm#frag", "[::1]", "q.htm", "/p/"},
        {"ftp://files.example/pub/x.zip", "files.example", "x.zip", "/pub/"},
        {"mailto:user@h?subject=y", "h", "", "user@h?subject=y"},
        {"MAILTO:nobody", "", "", "nobody"},
        {"gopher://g/x/y", "g", "", "x/y"},
        {"gopher://g", "g", "", ""},
        {"news:comp.lang", "", "", ""},
        {"file:///C:/web/a.htm", "C", "a.htm", "/web/"},
        {"file://C:\\web\\a.htm", "C", "a.htm", "/web/"},
        {"file:///home/u/a.htm", "", "a.htm", "/home/u/"},
        {"file://///srv/share/d/a.htm", "//srv/share", "a.htm", "/d/"},
        {"file:/nothing", "", "", ""},
        {"http:/bad", "", "", ""},
        {"http://", "", "", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that a part expected to be empty must really have been cleared.
        std::string host = "x", file = "x", dir = "x";
        data.SplitUrlParts(c.url, host, file, dir);
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(file, c.file) << c.url;
        EXPECT_EQ(dir, c.dir) << c.url;
    }
}
