// The LIST line parser on the forms servers send, and on junk.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/ftplisting.h"

using namespace plat;

namespace {

// Entries with a time but no year take their year from this date, so it is a constant and not the
// clock: with 15 June 2026, "Jun 16 08:00" gives 2026 and "Jun 17 08:00" gives 2025 on whatever
// day the test runs.
const TFtpListDate kToday{2026, 6, 15};

// "name|dir|size|dd/mm/yyyy hh:mm:ss", with "|link" for a symlink; "" for no entry.
std::string Parse(std::string_view line) {
    // Folding the whole entry into one string lets a table row check name, kind, size, date, time
    // and link mark in a single comparison.
    TFtpListEntry e;
    // A refused line gives "", which cannot be mistaken for an entry, because an accepted line
    // yields at least the separators.
    if (!ParseFtpListLine(line, kToday, e)) return "";
    return e.Name + "|" + (e.IsDir ? "dir" : "file") + "|" + std::to_string(e.Size) + "|" + e.DateText() + " " +
           e.TimeText() + (e.IsLink ? "|link" : "");
}

}  // namespace

TEST(FtpListing, ParsesUnixAndDosLines) {
    // Rows whose want is "" must be refused as a whole; a line with one bad field, such as size
    // "12x4" or day 32, is not accepted with that field left out.
    struct Case {
        const char* line;
        const char* want;
    } cases[] = {
        // Unix, a year for old entries, a time for recent ones.
        {"-rw-r--r--   1 owner group      1234 Mar  5  2003 logo.gif", "logo.gif|file|1234|05/03/2003 00:00:00"},
        {"-rw-r--r--   1 owner group      1234 Mar  5 14:02 logo.gif", "logo.gif|file|1234|05/03/2026 14:02:00"},
        {"drwxr-xr-x   2 owner group      4096 Jan 31 09:07 img", "img|dir|4096|31/01/2026 09:07:00"},
        // A time whose date lies ahead of today is from last year; one day ahead is still this year.
        {"-rw-r--r-- 1 o g 5 Dec 24 18:00 gift.txt", "gift.txt|file|5|24/12/2025 18:00:00"},
        {"-rw-r--r-- 1 o g 5 Jun 16 08:00 tomorrow.txt", "tomorrow.txt|file|5|16/06/2026 08:00:00"},
        {"-rw-r--r-- 1 o g 5 Jun 17 08:00 later.txt", "later.txt|file|5|17/06/2025 08:00:00"},
        // Names keep their blanks, "#", "%" and letter case; only the first blank after the date goes.
        {"-rw-r--r--   1 owner group        10 Mar 05  2003 a b  c.htm", "a b  c.htm|file|10|05/03/2003 00:00:00"},
        {"-rw-r--r--   1 owner group        10 Mar 05  2003  lead.htm", " lead.htm|file|10|05/03/2003 00:00:00"},
        {"-rw-r--r--   1 owner group        10 mar 05  2003 #1 100%.HTM", "#1 100%.HTM|file|10|05/03/2003 00:00:00"},
        // Symlinks are files; the target is cut off.
        {"lrwxrwxrwx   1 owner group         7 Mar  5  2003 link.htm -> a b.htm", "link.htm|file|7|05/03/2003 00:00:00|link"},
        {"lrwxrwxrwx   1 owner group         7 Mar  5  2003 docs -> ../docs", "docs|file|7|05/03/2003 00:00:00|link"},
        // Without a group, numeric owners, ACL and context marks, a size beyond 32 bits.
        {"-rw-r--r--   1 owner   99 Apr 10  1999 short.txt", "short.txt|file|99|10/04/1999 00:00:00"},
        {"-rw-r--r--+  1 1000 1000 7 Apr 10  1999 acl.txt", "acl.txt|file|7|10/04/1999 00:00:00"},
        {"-rw-r--r--.  1 1000 1000 7 Apr 10  1999 ctx.txt", "ctx.txt|file|7|10/04/1999 00:00:00"},
        {"-rw-r--r--   1 o g 5368709120 Apr 10  2020 big.iso", "big.iso|file|5368709120|10/04/2020 00:00:00"},
        {"-rw-r--r--\t1\to\tg\t12\tMay\t7\t2004\ttab.txt", "tab.txt|file|12|07/05/2004 00:00:00"},
        // An owner called like a month does not mislead the search for the date.
        {"-rw-r--r-- 1 may jun 42 Jul  4  2001 odd.txt", "odd.txt|file|42|04/07/2001 00:00:00"},
        // DOS and IIS.
        {"03-05-03  02:02PM       <DIR>          my folder", "my folder|dir|0|05/03/2003 14:02:00"},
        {"03-05-2003  02:02PM             1234 logo.gif", "logo.gif|file|1234|05/03/2003 14:02:00"},
        {"12-31-99  12:15AM                 0 midnight.txt", "midnight.txt|file|0|31/12/1999 00:15:00"},
        {"01-01-70  12:00PM                 1 noon.txt", "noon.txt|file|1|01/01/1970 12:00:00"},
        {"10-20-2010  17:45           1,048,576 a b.bin", "a b.bin|file|1048576|20/10/2010 17:45:00"},
        {"10-20-2010  05:45pm  <dir>  lower", "lower|dir|0|20/10/2010 17:45:00"},
        // No entries.
        {"total 12", ""},
        {"", ""},
        {"   ", ""},
        {"crw-rw----   1 root tty  4, 1 Mar  5  2003 tty1", ""},
        {"prw-r--r--   1 o g 0 Mar  5  2003 fifo", ""},
        {"srwxr-xr-x   1 o g 0 Mar  5  2003 sock", ""},
        {"-rw-r--r--   1 owner group      1234 Mar  5  2003", ""},
        {"-rw-r--r--   1 owner group      1234 Mar  5  2003 ", ""},
        {"-rw-r--r--   1 owner group      1234 Mar 32  2003 bad-day", ""},
        {"-rw-r--r--   1 owner group      1234 Mrz  5  2003 localised", ""},
        {"-rw-r--r--   1 owner group      12x4 Mar  5  2003 bad-size", ""},
        {"-rw-r--r--   1 owner group      1234 Mar  5 24:00 bad-time", ""},
        {"-rw-r--r--   1 o g 99999999999999999999 Mar  5  2003 overflow", ""},
        {"-rwxrwxrwxq  1 o g 1 Mar  5  2003 bad-perms", ""},
        {"-rwxrwxrwx++ 1 o g 1 Mar  5  2003 long-perms", ""},
        {"-rw-r--r--   1 o g 1 Mar  5  2003 sub/name", ""},
        {"13-05-03  02:02PM  <DIR>  bad-month", ""},
        {"03-05-03  13:02PM  <DIR>  bad-hour", ""},
        {"03-05-03  02:02XM  <DIR>  bad-half", ""},
        {"03-05-03  02:02PM  <DIR>", ""},
        {"03-05-03  02:02PM  <JUNCTION>  junction", ""},
        {"220 Welcome to the server", ""},
        {"Mar  5  2003 logo.gif", ""},
    };
    // The rows carry no names, so the failing line itself is printed.
    for (const auto& k : cases) EXPECT_EQ(Parse(k.line), k.want) << "line: " << k.line;

    // A NUL inside the line (the table above stops at it).
    static const char withNul[] = "-rw-r--r--   1 o g 1 Mar  5  2003 nul\0name";
    // The explicit length carries the text past the NUL into the parser; sizeof also counts the
    // terminator, hence the minus one. The line must be refused, not cut to an entry called "nul".
    EXPECT_EQ(Parse(std::string_view(withNul, sizeof withNul - 1)), "");
}

// Nothing here says which damaged lines must parse. A refusal is fine, but whatever is accepted
// has to hold sane fields, so the test stays valid if the parser becomes stricter.
TEST(FtpListing, RandomAndTruncatedLinesNeverMisparse) {
    const char* seeds[] = {
        "-rw-r--r--   1 owner group      1234 Mar  5 14:02 logo.gif",
        "lrwxrwxrwx   1 owner group         7 Mar  5  2003 link.htm -> a b.htm",
        "03-05-03  02:02PM       <DIR>          my folder",
        "10-20-2010  05:45pm           1,048,576 a b.bin",
    };
    // A fixed seed makes mt19937 give the same sequence in each run, so a failing line can be
    // reproduced. Another draw added in the loops changes all later inputs.
    std::mt19937 rng(27);
    const std::string alphabet = "-drwxl0123456789 :,<>DIRAPMJanMarDec\t/\0.";
    // The ASSERT macros return from this lambda and not from the test, so the loops go on to the
    // next line after a failure.
    auto check = [](const std::string& line) {
        TFtpListEntry e;
        if (!ParseFtpListLine(line, kToday, e)) return;
        ASSERT_FALSE(e.Name.empty()) << line;
        // The view is given its length of 2 because a plain literal would end at the NUL and
        // search for the slash alone.
        ASSERT_EQ(e.Name.find_first_of(std::string_view("/\0", 2)), std::string::npos) << line;
        // A digit run too long for the type can wrap round to a negative number, which this
        // catches.
        ASSERT_GE(e.Size, 0) << line;
        // Only the ranges are checked, not the length of the month, so a 31 February would pass
        // here.
        ASSERT_TRUE(e.Month >= 1 && e.Month <= 12 && e.Day >= 1 && e.Day <= 31) << line;
        ASSERT_TRUE(e.Hour >= 0 && e.Hour <= 23 && e.Minute >= 0 && e.Minute <= 59) << line;
        // The name must be one unbroken piece of the input, neither rewritten nor joined from
        // parts.
        ASSERT_NE(line.find(e.Name), std::string::npos) << line;
    };
    for (const char* seed : seeds) {
        std::string s = seed;
        // Every prefix, in a buffer of exactly that size, so a read past the end is seen by ASan.
        for (size_t n = 0; n <= s.size(); ++n) {
            // A length of 0 still allocates one byte, while the view passed on stays empty.
            std::unique_ptr<char[]> exact(new char[n ? n : 1]);
            std::copy(s.begin(), s.begin() + static_cast<long>(n), exact.get());
            TFtpListEntry e;
            ParseFtpListLine(std::string_view(exact.get(), n), kToday, e);
            // The call above is there for its memory reads and drops the result; this second parse
            // of the same prefix checks the fields.
            check(s.substr(0, n));
        }
        // Mutations of the real lines.
        for (int i = 0; i < 3000; ++i) {
            std::string m = s;
            // One to four edits keep most of the line intact, so the damage can reach the later
            // fields and not just the first one.
            for (int k = 0, edits = 1 + static_cast<int>(rng() % 4); k < edits; ++k) {
                size_t at = rng() % m.size();
                switch (rng() % 3) {
                    case 0: m[at] = alphabet[rng() % alphabet.size()]; break;
                    // Removes one to three characters; erase stops at the end of the string when
                    // fewer are left.
                    case 1: m.erase(at, 1 + rng() % 3); break;
                    default: m.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                }
                // The next edit takes a remainder by m.size(), which is undefined for 0, so the
                // string must not stay empty.
                if (m.empty()) m = "x";
            }
            check(m);
        }
    }
    // Random bytes.
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 0 to 79, so the empty line is among the inputs.
        std::string m(rng() % 80, '\0');
        // The cast keeps the low byte of each draw, so NUL and bytes above 127 turn up as well.
        for (char& c : m) c = static_cast<char>(rng());
        check(m);
    }
}

// "*" stands for a run of characters that may be empty, "?" for exactly one, and letter case
// counts. The mask must use up the whole name: "*a*b*" takes "xxaxxbxx" but not "xxbxxaxx", where
// no b follows the a, and "*.*" needs a real dot, so "README" fails.
TEST(FtpListing, MasksMatchWholeNames) {
    struct Case {
        const char* mask;
        const char* name;
        bool want;
    } cases[] = {
        {"*", "anything at all", true},   {"*", "", true},
        {"setup.exe", "setup.exe", true}, {"setup.exe", "Setup.exe", false},
        {"setup.exe", "setup.exe2", false}, {"*.htm", "a b.htm", true},
        {"*.htm", "a.html", false},       {"*.htm*", "a.html", true},
        {"a?c", "abc", true},             {"a?c", "ac", false},
        {"*a*b*", "xxaxxbxx", true},      {"*a*b*", "xxbxxaxx", false},
        {"*.*", "README", false},         {"#*%", "#1 100%", true},
        {"**x", "yx", true},              {"", "", true},
        {"", "a", false},
    };
    for (const auto& k : cases) EXPECT_EQ(FtpMaskMatches(k.mask, k.name), k.want) << k.mask << " / " << k.name;
}
