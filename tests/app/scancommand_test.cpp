// The Start command's rules without a window: the start URL's check, the start-URL list, and
// the timing and statistics texts of the scan summary.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "app/scancommand.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "tests/support/tempdir.h"

using namespace prowl;

// The colon belongs to the required prefix, which is why "http" and "https//x" fail. An empty
// error text means the URL is accepted, and a refused one is quoted as typed.
TEST(ScanCommand, StartUrlMustBeHttpOrHttpsInAnyLetterCase) {
    struct Case {
        const char* url;
        const char* error;
    } cases[] = {
        {"", "Please enter or select a starting url."},
        {"http://127.0.0.1/", ""},
        {"HTTP://127.0.0.1/", ""},
        {"hTTpS://127.0.0.1/a", ""},
        {"ftp://127.0.0.1/", "Starting Url: ftp://127.0.0.1/ must start with either http: or https:"},
        {"www.example.com", "Starting Url: www.example.com must start with either http: or https:"},
        {"http", "Starting Url: http must start with either http: or https:"},
        {"https//x", "Starting Url: https//x must start with either http: or https:"},
    };
    for (const Case& c : cases) EXPECT_EQ(StartUrlError(c.url), c.error) << c.url;
}

// Hours have at least two digits and grow beyond that instead of wrapping at a day: 360000000 ms
// is 100 hours. A negative time shows as zero.
TEST(ScanCommand, TimeTextsShowHoursMinutesSecondsAndThreeDigitMilliseconds) {
    struct Case {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {7, "00:00:00.007"},
        {65007, "00:01:05.007"},
        {3723250, "01:02:03.250"},
        {359999999, "99:59:59.999"},
        {360000000, "100:00:00.000"},
        {-5, "00:00:00.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScanTimeText(c.ms), c.text) << c.ms;
    // Seconds are truncated to whole milliseconds, never rounded up.
    EXPECT_EQ(ScanMilliseconds(65.0079), 65007);
    // 0.0009 s is 0.9 ms, which rounding would turn into 1.
    EXPECT_EQ(ScanMilliseconds(0.0009), 0);
    EXPECT_EQ(ScanMilliseconds(-1.0), 0);
}

TEST(ScanCommand, SummaryTextsWithAndWithoutPagesDone) {
    // The error text is passed through as given. The average is cut to whole milliseconds as well:
    // 65.0075 s over 13 pages is about 5.0006 s, shown as 05.000.
    TScanSummaryTexts t = ScanSummaryTexts(65.0075, 13, 250, "Errors : 4");
    EXPECT_EQ(t.pcrawled, "Pages Crawled: 13");
    EXPECT_EQ(t.lfound, "LinksFound: 250");
    EXPECT_EQ(t.efound, "Errors : 4");
    EXPECT_EQ(t.ttime, "Total Time: 00:01:05.007");
    EXPECT_EQ(t.atime, "Average Time: 00:00:05.000 per page.");   // 65.0075 s / 13
    // With no pages done the average is zero, so the division must not take place.
    t = ScanSummaryTexts(3723.25, 0, 0, "Errors : 0");
    EXPECT_EQ(t.ttime, "Total Time: 01:02:03.250");
    EXPECT_EQ(t.atime, "Average Time: 00:00:00.000 per page.");
}

TEST(ScanCommand, StartUrlIsAddedOnceInSortedPlaceAndWritten) {
    std::vector<std::string> items = {"http://a/", "http://c/"};
    // The list has to be sorted without regard to case beforehand. In byte order the capital B
    // would come before a.
    EXPECT_TRUE(AddStartUrl(items, "http://B/"));
    EXPECT_EQ(items, (std::vector<std::string>{"http://a/", "http://B/", "http://c/"}));
    EXPECT_FALSE(AddStartUrl(items, "HTTP://C/"));   // present ignoring letter case
    // A duplicate leaves the list as it was.
    EXPECT_EQ(items.size(), 3u);
    EXPECT_TRUE(AddStartUrl(items, "http://d/"));
    EXPECT_EQ(items.back(), "http://d/");

    testsupport::TempDir app;
    SaveStartUrls(app.path() + "/", items);   // no Lists folder: nothing written, nothing thrown
    EXPECT_FALSE(plat::FileExists(app.file("Lists/starturls.txt")));
    std::filesystem::create_directories(app.file("Lists"));
    SaveStartUrls(app.path() + "/", items);
    // Every line ends in CR LF, the last one included, and the entries keep their own letter case.
    EXPECT_EQ(plat::ReadFileBytes(app.file("Lists/starturls.txt")), "http://a/\r\nhttp://B/\r\nhttp://c/\r\nhttp://d/\r\n");
}
