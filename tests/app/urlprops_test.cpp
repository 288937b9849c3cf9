#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resultlist.h"
#include "app/urlprops.h"
#include "crawl/webdm.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;

TEST(UrlPropsDownloadTimes, TimeTexts) {
    const std::pair<double, const char*> cases[] = {
        {4.0, "4.0 seconds"},
        {1.0, "1.0 second"},
        {0.14134275618374559, "0.141 seconds"},
        {0.5, "0.5 seconds"},
        {60.0, "60.0 seconds"},
        {119.6, "1 Minute, 59.6 seconds"},
        {61.0, "1 Minute, 1.0 second"},
        {3600.0, "60 Minutes, 0.0 seconds"},
        {4000.0, "1 Hour, 6 Minutes, 40.0 seconds"},
        {7320.25, "2 Hours, 2 Minutes, 0.25 seconds"},
        {3660.0, "1 Hour, 1 Minute, 0.0 seconds"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(DownloadTimeText(t), text) << t;
}

TEST(UrlPropsDownloadTimes, SevenSpeedsOfASize) {
    EXPECT_EQ(DownloadTimes("7200")[0], "4.0 seconds");
    EXPECT_EQ(DownloadTimes(" 1800 ")[0], "1.0 second");
    EXPECT_EQ(DownloadTimes("7200000")[0], "1 Hour, 6 Minutes, 40.0 seconds");
    EXPECT_EQ(DownloadTimes("1000")[3], "0.141 seconds");   // 56600 bits per second
    const auto all = DownloadTimes("193000");               // 1,544,000 bits
    EXPECT_EQ(all, (std::array<std::string, 7>{"1 Minute, 47.222 seconds", "53.611 seconds", "45.952 seconds",
                                               "27.279 seconds", "24.125 seconds", "12.063 seconds",
                                               "1.0 second"}));
    // 64-bit sizes get real times: 3 GB at T1 speed.
    EXPECT_EQ(DownloadTimes("3221225472")[6], "4 Hours, 38 Minutes, 10.287 seconds");
    for (const char* size : {"Unknown", "unknown", "0", "", "12kB", "-5"}) {
        for (const std::string& t : DownloadTimes(size)) EXPECT_EQ(t, "Unknown") << size;
    }
}

TEST(UrlPropsOpen, OnlyWebFtpAndMailLinksOpen) {
    for (const char* u : {"http://h/", "HTTPS://h/x", "ftp://h/f", "mailto:a@h", " http://h/ "})
        EXPECT_TRUE(MayOpenCrawledUrl(u)) << u;
    for (const char* u : {"file:///etc/passwd", "javascript:alert(1)", "smb://h/s", "http:", "", "-x http://h/",
                          "/usr/bin/xterm"})
        EXPECT_FALSE(MayOpenCrawledUrl(u)) << u;
}

namespace {
class UrlPropsTest : public ::testing::Test {
protected:
    TempDir dir;
    TResultList list{dir.path() + "/"};
    Tdb data{dir.path() + "/"};
    void Found(const std::string& url, const std::string& ref, const std::string& kind = "htm") {
        list.AddFoundLink(nullptr, url, kind, ref, "h", ".htm", "f.htm");
    }
};
}  // namespace

TEST_F(UrlPropsTest, FieldsPartsAndBothLinkLists) {
    const std::string page = "http://h/dir/page.htm?x=1";
    Found("http://h/", "");
    Found(page, "http://h/");
    Found(page, "http://h/other.htm");
    Found("http://h/img.png", page, "img");
    Found("http://h/b.htm", " " + page + " ");
    Found("http://h/c.htm", "http://h/dir/page.htm");   // not the same URL: no whole-entry match
    list.UpdateLinkResult(page, "", "The Page", "OK", "text/html", "7200", "Wed, 07 Jan 2004 10:00:00 GMT",
                          false, "");
    // Another row names the page only inside a longer referrer entry.
    ResultItem odd{"http://h/odd.htm", 0, std::vector<std::string>(siFirstReferrer)};
    odd.SubItems.push_back("x" + page + "<|>");
    odd.SubItems.push_back(page);   // no "<|>": not a whole entry either
    list.AddItem(odd);
    // Letter case does not matter for the whole-entry match.
    ResultItem upper{"  http://h/upper.htm ", 0, std::vector<std::string>(siFirstReferrer)};
    upper.SubItems.push_back("HTTP://H/DIR/PAGE.HTM?X=1<|>");
    list.AddItem(upper);

    const TUrlPropsData d = GatherUrlProps(list.Items(list.FindUrl(page)), list, &data);
    EXPECT_EQ(d.url, page);
    EXPECT_EQ(d.description, "The Page");
    EXPECT_EQ(d.status, "OK");
    EXPECT_EQ(d.contentType, "text/html");
    EXPECT_EQ(d.size, "7200");
    EXPECT_EQ(d.lastModified, "Wed, 07 Jan 2004 10:00:00 GMT");
    EXPECT_EQ(d.incomingCount, "2");
    EXPECT_EQ(d.outgoingCount, "2");
    EXPECT_EQ(d.protocol, "http");
    EXPECT_EQ(d.linkType, "htm");
    EXPECT_EQ(d.host, "h");
    EXPECT_EQ(d.path, "/dir/");
    EXPECT_EQ(d.fileName, "page.htm?x=1");
    EXPECT_EQ(d.incomingUrls, (std::vector<std::string>{"http://h/", "http://h/other.htm"}));
    EXPECT_EQ(d.outgoingUrls, (std::vector<std::string>{"http://h/img.png", "http://h/b.htm", "http://h/upper.htm"}));
}

TEST_F(UrlPropsTest, RowWithoutReferrerAndMailLink) {
    Found("http://h/", "");
    list.AddFoundLink(nullptr, "mailto:user@h?subject=y", "mail", "http://h/", "h", "user", "user@h?subject=y");
    TUrlPropsData d = GatherUrlProps(list.Items(0), list, &data);
    EXPECT_EQ(d.incomingUrls, (std::vector<std::string>{""}));   // the blank entry, dropped when shown
    EXPECT_EQ(d.incomingCount, "0");
    EXPECT_EQ(d.outgoingUrls, (std::vector<std::string>{"mailto:user@h?subject=y"}));

    d = GatherUrlProps(list.Items(1), list, &data);
    EXPECT_EQ(d.linkType, "mail");
    EXPECT_EQ(d.protocol, "mailto");
    EXPECT_EQ(d.host, "h");
    EXPECT_EQ(d.path, "user@h?subject=y");
    EXPECT_EQ(d.fileName, "");

    // A row that lacks sub-items leaves the fields empty.
    list.AddItem({"http://h/bare", 0, {}});
    d = GatherUrlProps(list.Items(2), list, nullptr);
    EXPECT_EQ(d.status, "");
    EXPECT_EQ(d.linkType, "");
    EXPECT_EQ(d.host, "");
    EXPECT_TRUE(d.incomingUrls.empty());
    EXPECT_TRUE(d.outgoingUrls.empty());
}

TEST_F(UrlPropsTest, OutgoingListFollowsChangesAfterItWasFirstAsked) {
    const std::string page = "http://h/p.htm";
    Found(page, "");
    Found("http://h/1.htm", page);
    EXPECT_EQ(list.RowsReferredBy(page), (std::vector<int>{1}));
    // Kept up to date: a new row, a new referrer of a known row, a changed sub-item.
    Found("http://h/2.htm", page);
    Found("http://h/3.htm", "");
    Found("http://h/3.htm", page);
    EXPECT_EQ(list.RowsReferredBy(page), (std::vector<int>{1, 2, 3}));
    list.UpdateLinkResult("http://h/1.htm", "http://h/q.htm", "", "OK", "", "1", "Unknown", true, "");
    EXPECT_EQ(list.RowsReferredBy("http://h/q.htm"), (std::vector<int>{1}));
    list.SetSubItem(1, siFirstReferrer, "http://h/r.htm<|>");
    EXPECT_EQ(list.RowsReferredBy(page), (std::vector<int>{2, 3}));
    EXPECT_EQ(list.RowsReferredBy("http://h/r.htm"), (std::vector<int>{1}));
    list.Clear();
    EXPECT_TRUE(list.RowsReferredBy(page).empty());
}
